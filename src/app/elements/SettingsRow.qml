import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tornvale

// One row of a settings card: an icon, a title and a subtitle, and at its end a value, a spinner or an arrow.
ItemDelegate {
    id: root

    property string iconName
    property color iconColor: Theme.iconTint
    property color titleColor: Theme.text
    property string title
    property string subtitle
    property string value
    property bool busy: false
    property bool showArrow: true
    property color arrowColor: Theme.secondaryText

    implicitHeight: Math.max(64, column.implicitHeight + 20)
    background: Rectangle {
        radius: 12
        color: root.down ? Theme.divider
                         : (root.hovered || root.visualFocus ? Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.05)
                                                              : "transparent")
    }
    focusPolicy: Qt.StrongFocus
    Accessible.name: title
    Accessible.description: subtitle
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: RowLayout {
        spacing: 16

        Icon {
            name: root.iconName
            color: root.iconColor
            size: 24
        }

        ColumnLayout {
            id: column
            Layout.fillWidth: true
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: root.title
                color: root.titleColor
                font.pixelSize: Math.round(15 * Theme.textScale)
                font.weight: Font.Medium
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Label {
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.subtitle
                color: Theme.secondaryText
                font.pixelSize: Math.round(13 * Theme.textScale)
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
        }

        BusyIndicator {
            visible: root.busy
            running: visible
            implicitWidth: 24
            implicitHeight: 24
        }

        Label {
            visible: !root.busy && root.value.length > 0
            text: root.value
            color: Theme.secondaryText
            font.pixelSize: Math.round(13 * Theme.textScale)
        }

        Icon {
            visible: !root.busy && root.showArrow
            name: "chevron"
            color: root.arrowColor
            size: 20
            mirrorInRightToLeft: true
        }
    }
}
