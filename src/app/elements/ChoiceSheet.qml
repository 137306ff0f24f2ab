import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tornvale

// A sheet that rises from the bottom of the window with a title and a few choices, each with an icon, a
// title, a subtitle and a check mark on the current one. Picking a row closes the sheet and reports it.
Drawer {
    id: root
    Overlay.modal: ModalDim {}

    property string title
    // Each choice: { key, title, subtitle, icon }.
    property var choices: []
    property string current

    signal picked(string key)

    // The sheet spans the window (so the whole window dims) and shows its card centred, no wider than this.
    readonly property real cardWidth: Math.min(width, 640)

    edge: Qt.BottomEdge
    width: parent ? parent.width : 640
    height: sheetColumn.implicitHeight + 24
    modal: true
    focus: true
    // Opened by its button only: a drag from the window's edge would open it outside the screen's flow.
    interactive: false
    padding: 0

    background: Item {
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.cardWidth
            height: parent.height
            color: Theme.surface
            radius: 20
            // Only the top corners are rounded.
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.radius
                color: parent.color
            }
        }
    }

    onOpened: choiceList.forceActiveFocus()

    ColumnLayout {
        id: sheetColumn
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.cardWidth
        anchors.top: parent.top
        anchors.topMargin: 12
        spacing: 4

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 40
            height: 4
            radius: 2
            color: Theme.divider
        }

        Label {
            Layout.fillWidth: true
            Layout.margins: 16
            text: root.title
            color: Theme.text
            font.pixelSize: Math.round(18 * Theme.textScale)
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
        }

        ListView {
            id: choiceList
            Layout.fillWidth: true
            Layout.preferredHeight: contentHeight
            interactive: false
            model: root.choices
            keyNavigationEnabled: true
            activeFocusOnTab: true
            currentIndex: 0

            delegate: ItemDelegate {
                id: choice
                required property var modelData
                required property int index
                width: ListView.view.width
                height: 64
                highlighted: ListView.isCurrentItem && choiceList.activeFocus
                Accessible.name: modelData.title
                Accessible.checked: modelData.key === root.current
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: {
                    root.close()
                    root.picked(modelData.key)
                }

                contentItem: RowLayout {
                    spacing: 16
                    Icon {
                        name: choice.modelData.icon
                        color: Theme.iconTint
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: choice.modelData.title
                            color: Theme.text
                            font.pixelSize: Math.round(15 * Theme.textScale)
                            horizontalAlignment: Text.AlignLeft
                        }
                        Label {
                            Layout.fillWidth: true
                            text: choice.modelData.subtitle
                            color: Theme.secondaryText
                            font.pixelSize: Math.round(13 * Theme.textScale)
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                    Icon {
                        visible: choice.modelData.key === root.current
                        name: "check"
                        color: Theme.iconTint
                    }
                }
            }
        }
    }
}
