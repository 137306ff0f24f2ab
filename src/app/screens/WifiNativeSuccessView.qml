import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tornvale

// What was saved, with the way out of the application (the PC usually has to join the changed network
// again) or back to it.
Flickable {
    id: successScroller

    required property WifiNativeSettingsScreen screen
    required property color containerColor

    contentHeight: Math.max(card.implicitHeight + 48, height)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}

    Rectangle {
        id: card
        objectName: "wifiSuccessView"
        width: Math.min(successScroller.width - 32, 440)
        implicitHeight: cardColumn.implicitHeight + 48
        x: (successScroller.width - width) / 2
        y: Math.max(24, (successScroller.height - implicitHeight) / 2)
        radius: 20
        color: Theme.surface
        border.color: Theme.divider

        ColumnLayout {
            id: cardColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 24
            spacing: 14

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 88
                implicitHeight: 88
                radius: 44
                color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.14 + 0.21 * Theme.darkness)
                Icon {
                    anchors.centerIn: parent
                    name: "check"
                    color: Theme.iconTint
                    size: 48
                }
            }
            Label {
                Layout.fillWidth: true
                text: Texts.wifiSaveSuccessTitle
                color: Theme.text
                font.pixelSize: Math.round(19 * Theme.textScale)
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                text: Texts.wifiSaveSuccess
                color: Theme.secondaryText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            // what was saved
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 4
                implicitHeight: summary.implicitHeight + 16
                radius: 12
                color: successScroller.containerColor

                ColumnLayout {
                    id: summary
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 14
                    spacing: 10

                    Repeater {
                        model: [
                            { icon: "wifi", label: Texts.wifiSummaryName, value: successScroller.screen.savedNetworkName, name: "savedNetworkName" },
                            { icon: "lock", label: Texts.wifiSummaryPassword, value: successScroller.screen.savedPasswordDisplay, name: "savedPassword" },
                            { icon: successScroller.screen.savedHidden ? "eye_off" : "eye", label: Texts.wifiSummaryVisibility,
                              value: successScroller.screen.savedVisibility, name: "savedVisibility" }
                        ]
                        delegate: RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 12
                            Icon {
                                Layout.preferredWidth: 22
                                Layout.preferredHeight: 22
                                name: modelData.icon
                                color: Theme.iconTint
                                size: 22
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label {
                                    Layout.fillWidth: true
                                    text: modelData.label
                                    color: Theme.secondaryText
                                    font.pixelSize: Math.round(12 * Theme.textScale)
                                    horizontalAlignment: Text.AlignLeft
                                }
                                Label {
                                    objectName: modelData.name
                                    Layout.fillWidth: true
                                    text: modelData.value
                                    color: Theme.text
                                    font.pixelSize: Math.round(15 * Theme.textScale)
                                    font.weight: Font.Medium
                                    horizontalAlignment: Text.AlignLeft
                                    wrapMode: Text.WrapAnywhere
                                }
                            }
                        }
                    }
                }
            }

            // how to get back on the network
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: noteRow.implicitHeight + 24
                radius: 12
                color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08 + 0.14 * Theme.darkness)
                border.color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.35)

                RowLayout {
                    id: noteRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 10
                    Icon {
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: 22
                        Layout.alignment: Qt.AlignTop
                        name: "info"
                        color: Theme.iconTint
                        size: 22
                    }
                    Label {
                        Layout.fillWidth: true
                        text: Texts.wifiSaveSuccessReconnectBody
                        color: Theme.text
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                    }
                }
            }

            Button {
                id: closeAppButton
                objectName: "wifiCloseAppButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 50
                Layout.topMargin: 4
                Accessible.name: Texts.wifiCloseApp
                Keys.onReturnPressed: successScroller.screen.closeApp()
                Keys.onEnterPressed: successScroller.screen.closeApp()
                onClicked: successScroller.screen.closeApp()
                background: Rectangle {
                    radius: 12
                    color: closeAppButton.down ? Qt.darker(Theme.primary, 1.15) : Theme.primary
                    border.width: closeAppButton.visualFocus ? 2 : 0
                    border.color: Theme.text
                }
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 10
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "logout"
                            color: "white"
                            size: 20
                            mirrorInRightToLeft: true
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Texts.wifiCloseApp
                            color: "white"
                            font.pixelSize: Math.round(15 * Theme.textScale)
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
            Button {
                objectName: "wifiBackButton"
                Layout.fillWidth: true
                text: Texts.wifiBackWithoutClose
                flat: true
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.iconTint
                onClicked: successScroller.screen.leave()
            }
        }
    }
}
