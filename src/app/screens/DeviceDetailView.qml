import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tornvale

// One device: a header with its kind and name, its information (live traffic and its recent chart, speed
// limit, name editor, notices) and what can be done to it. The speed sheet and the confirmations are asked
// for by the screen and answered back to it.
Page {
    id: page

    required property DeviceDetailScreen screen
    readonly property bool desktop: ScreenRules.isDesktop(width)
    readonly property color dangerRed: Theme.shade("#C62828", "#EF9A9A", Theme.darkness)
    readonly property color pendingOrange: Theme.shade("#E65100", "#FFB74D", Theme.darkness)

    background: Rectangle { color: Theme.pageBackground }

    header: AppPageBar {
        title: Texts.deviceDetails
    }

    Flickable {
        id: scroller
        objectName: "detailScroller"
        anchors.fill: parent
        contentHeight: frame.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        DesktopContent {
            id: frame
            width: scroller.width
            height: card.implicitHeight + 2 * margin + 24
            margin: page.desktop ? 16 : 0

            Rectangle {
                id: card
                width: parent.width
                implicitHeight: body.implicitHeight + 40
                radius: page.desktop ? 16 : 0
                color: page.desktop ? Theme.surface : "transparent"
                border.color: page.desktop ? Theme.divider : "transparent"

                ColumnLayout {
                    id: body
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 12

                    // ---- header ----
                    Item {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 80
                        implicitHeight: 80
                        Rectangle {
                            objectName: "avatar"
                            anchors.fill: parent
                            radius: 40
                            // The PC itself in the brand colour (its readable tint on the dark theme), others neutral.
                            color: page.screen.isCurrentDevice
                                   ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.18 + 0.17 * Theme.darkness)
                                   : Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.08)
                            Icon {
                                objectName: "avatarIcon"
                                anchors.centerIn: parent
                                name: page.screen.typeIcon
                                color: page.screen.isCurrentDevice ? Theme.iconTint : Theme.secondaryText
                                size: 40
                            }
                        }
                        Rectangle {
                            visible: page.screen.isCurrentDevice
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            width: 26
                            height: 26
                            radius: 13
                            color: Theme.primary
                            border.color: Theme.surface
                            border.width: 2
                            Icon {
                                anchors.centerIn: parent
                                name: "check"
                                color: "white"
                                size: 16
                            }
                        }
                    }
                    Label {
                        objectName: "deviceTitle"
                        Layout.fillWidth: true
                        text: page.screen.title
                        color: Theme.text
                        font.pixelSize: Math.round(22 * Theme.textScale)
                        font.bold: true
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        Accessible.role: Accessible.Heading
                    }
                    Rectangle {
                        objectName: "currentDeviceBadge"
                        visible: page.screen.isCurrentDevice
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: youLabel.implicitWidth + 20
                        implicitHeight: youLabel.implicitHeight + 6
                        radius: height / 2
                        color: Theme.primary
                        Label {
                            id: youLabel
                            anchors.centerIn: parent
                            text: Texts.currentDeviceBadge
                            color: "white"
                            font.pixelSize: Math.round(13 * Theme.textScale)
                            font.bold: true
                        }
                    }

                    // ---- information ----
                    DeviceDetailInformation {
                        Layout.fillWidth: true
                        screen: page.screen
                    }

                    DeviceDetailNameEditor {
                        screen: page.screen
                    }

                    DeviceDetailNotice {
                        objectName: "noAddressNotice"
                        visible: !page.screen.hasValidIp
                        iconName: "devices"
                        text: Texts.unknownDevice
                    }
                    DeviceDetailNotice {
                        objectName: "pendingNotice"
                        visible: page.screen.pendingApproval
                        iconName: "pending"
                        tone: page.pendingOrange
                        text: Texts.pendingApproval
                    }
                    DeviceDetailNotice {
                        objectName: "bannedNotice"
                        visible: page.screen.isBanned
                        iconName: "block"
                        tone: page.dangerRed
                        text: Texts.thisDeviceIsBanned
                    }

                    // ---- operations ----
                    DeviceDetailOperations {
                        screen: page.screen
                        dangerRed: page.dangerRed
                        pendingOrange: page.pendingOrange
                    }
                }
            }
        }
    }

    // ---- the speed-limit sheet: a dialog on the desktop, a bottom sheet otherwise ----

    DeviceDetailSpeedDialog {
        id: speedDialog
        screen: page.screen
    }

    DeviceDetailSpeedDrawer {
        id: speedDrawer
        screen: page.screen
    }

    // ---- the confirmations ----

    Dialog {
        id: banDialog
        Overlay.modal: ModalDim {}
        objectName: "banDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 440, 440)
        modal: true
        onClosed: page.screen.answerBan(false)

        header: RowLayout {
            spacing: 10
            Item { implicitWidth: 14 }
            Icon {
                Layout.preferredWidth: size
                Layout.preferredHeight: size
                name: "block"
                color: page.dangerRed
                size: 24
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.bottomMargin: 4
                text: Texts.banDevice
                color: Theme.text
                font.pixelSize: Math.round(19 * Theme.textScale)
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignLeft
            }
        }
        contentItem: Label {
            text: page.screen.banConfirmText
            wrapMode: Text.Wrap
            color: Theme.text
            horizontalAlignment: Text.AlignLeft
        }
        footer: DialogButtonBox {
            DialogButton {
                objectName: "banCancel"
                text: Texts.cancel
                onClicked: page.screen.answerBan(false)
            }
            DialogButton {
                objectName: "banConfirm"
                text: Texts.banDevice
                Material.foreground: page.dangerRed
                onClicked: page.screen.answerBan(true)
            }
        }
        onOpened: footer.contentChildren[0].forceActiveFocus()
    }

    Dialog {
        id: unbanDialog
        Overlay.modal: ModalDim {}
        objectName: "unbanDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 440, 440)
        modal: true
        title: Texts.unbanDevice
        onClosed: page.screen.answerUnban(false)

        contentItem: Label {
            text: page.screen.unbanConfirmText
            wrapMode: Text.Wrap
            color: Theme.text
            horizontalAlignment: Text.AlignLeft
        }
        footer: DialogButtonBox {
            DialogButton {
                objectName: "unbanCancel"
                text: Texts.cancel
                onClicked: page.screen.answerUnban(false)
            }
            DialogButton {
                objectName: "unbanConfirm"
                text: Texts.unbanDevice
                Material.foreground: Theme.iconTint
                onClicked: page.screen.answerUnban(true)
            }
        }
        onOpened: footer.contentChildren[0].forceActiveFocus()
    }

    Connections {
        target: page.screen
        function onSpeedSheetOpenChanged() {
            const sheet = page.desktop ? speedDialog : speedDrawer
            if (page.screen.speedSheetOpen) {
                sheet.open()
            } else {
                speedDialog.close()
                speedDrawer.close()
            }
        }
        function onBanDialogOpenChanged() {
            if (page.screen.banDialogOpen)
                banDialog.open()
            else
                banDialog.close()
        }
        function onUnbanDialogOpenChanged() {
            if (page.screen.unbanDialogOpen)
                unbanDialog.open()
            else
                unbanDialog.close()
        }
    }
}
