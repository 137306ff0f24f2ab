import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tornvale

// The bar at the top of a page: the brand colour, the title cut with an ellipsis, a back button when there is
// a screen to return to, and the page's own actions at the end.
Rectangle {
    id: root

    property string title
    property bool showBack: App.navigator.canPop
    default property alias actions: actionRow.data

    signal backClicked()

    implicitHeight: 56
    color: Theme.primary
    z: 2

    // A soft shadow under the bar.
    Rectangle {
        anchors.top: parent.bottom
        width: parent.width
        height: 4
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.18) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: root.showBack ? 4 : 16
        anchors.rightMargin: 4
        spacing: 4

        IconButton {
            visible: root.showBack
            iconName: "arrow_back"
            iconColor: Theme.barForeground
            mirrorInRightToLeft: true
            tip: App.rightToLeft ? "بازگشت" : "Back"
            onClicked: {
                root.backClicked()
                App.navigator.pop()
            }
        }

        Label {
            Layout.fillWidth: true
            text: root.title
            elide: Text.ElideRight
            color: Theme.barForeground
            font.pixelSize: Math.round(19 * Theme.textScale)
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
        }

        Row {
            id: actionRow
            spacing: 0
        }
    }
}
