import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tornvale

// The home tab: the devices on the network.
Page {
    id: page

    required property HomePage screen

    background: Rectangle { color: Theme.pageBackground }

    header: AppPageBar {
        title: Texts.appTitle
        showBack: false
        IconButton {
            iconName: "refresh"
            iconColor: Theme.barForeground
            tip: App.rightToLeft ? "بارگذاری مجدد" : "Reload"
            onClicked: page.screen.refresh()
        }
    }

    DesktopContent {
        anchors.fill: parent
        margin: 16

        ListView {
            id: list
            anchors.fill: parent
            bottomMargin: 96
            clip: true
            spacing: 8
            model: page.screen.connectedDevices
            activeFocusOnTab: true
            ScrollBar.vertical: ScrollBar {}

            header: Label {
                width: list.width
                height: implicitHeight + 12
                text: Texts.connectedDevices + (list.count > 0 ? "  (" + list.count + ")" : "")
                color: Theme.secondaryText
                font.pixelSize: Math.round(14 * Theme.textScale)
                horizontalAlignment: Text.AlignLeft
            }

            delegate: Rectangle {
                id: row
                required property string displayName
                required property var ipAddress
                required property var macAddress
                required property bool isOnline
                width: ListView.view.width
                height: 64
                radius: 12
                color: Theme.surface
                border.color: Theme.divider

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 12
                    Rectangle {
                        width: 10
                        height: 10
                        radius: 5
                        color: row.isOnline ? "#2E7D32" : Theme.secondaryText
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: row.displayName
                            color: Theme.text
                            elide: Text.ElideRight
                            font.weight: Font.Medium
                            horizontalAlignment: Text.AlignLeft
                        }
                        Label {
                            Layout.fillWidth: true
                            text: (row.ipAddress || "") + (row.macAddress ? "  ·  " + row.macAddress : "")
                            color: Theme.secondaryText
                            elide: Text.ElideRight
                            font.pixelSize: Math.round(12 * Theme.textScale)
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                }
            }

            Column {
                anchors.centerIn: parent
                spacing: 12
                visible: list.count === 0
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: page.screen.loading
                    running: visible
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !page.screen.loading
                    text: page.screen.errorMessage.length > 0 ? page.screen.errorMessage : Texts.noConnectedDevices
                    color: Theme.secondaryText
                }
            }
        }
    }
}
