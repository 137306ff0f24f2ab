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
    readonly property color dangerRed: Theme.dark ? "#EF9A9A" : "#C62828"
    readonly property color pendingOrange: Theme.dark ? "#FFB74D" : "#E65100"

    background: Rectangle { color: Theme.pageBackground }

    header: AppPageBar {
        title: Texts.deviceDetails
    }

    // ---- the pieces the sections are made of ----

    component SectionTitle: Label {
        Layout.fillWidth: true
        Layout.topMargin: 8
        color: Theme.text
        font.pixelSize: Math.round(17 * Theme.textScale)
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.Heading
    }

    // A label in a fixed column, then the value.
    component InfoRow: RowLayout {
        id: infoRow
        property string label
        property string value
        Layout.fillWidth: true
        spacing: 8
        Label {
            Layout.preferredWidth: 120
            Layout.alignment: Qt.AlignTop
            text: infoRow.label
            color: Theme.secondaryText
            font.pixelSize: Math.round(14 * Theme.textScale)
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        Label {
            Layout.fillWidth: true
            text: infoRow.value
            color: Theme.text
            font.pixelSize: Math.round(14 * Theme.textScale)
            wrapMode: Text.WrapAnywhere
            horizontalAlignment: Text.AlignLeft
        }
    }

    // A tinted notice with an icon.
    component Notice: Rectangle {
        id: notice
        property string iconName
        property string text
        property color tone: Theme.secondaryText
        Layout.fillWidth: true
        implicitHeight: noticeRow.implicitHeight + 20
        radius: 10
        color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)
        border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.35)
        RowLayout {
            id: noticeRow
            anchors.fill: parent
            anchors.margins: 10
            spacing: 10
            Icon {
                visible: notice.iconName.length > 0
                Layout.preferredWidth: size
                Layout.preferredHeight: size
                name: notice.iconName
                color: notice.tone
                size: 20
            }
            Label {
                Layout.fillWidth: true
                text: notice.text
                color: notice.tone
                wrapMode: Text.Wrap
                font.pixelSize: Math.round(14 * Theme.textScale)
                horizontalAlignment: Text.AlignLeft
            }
        }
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
                                   ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, Theme.dark ? 0.35 : 0.18)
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
                            text: "شما"
                            color: "white"
                            font.pixelSize: Math.round(13 * Theme.textScale)
                            font.bold: true
                        }
                    }

                    // ---- information ----
                    SectionTitle { text: Texts.deviceInformation }
                    InfoRow { label: Texts.type; value: page.screen.typeLabel }
                    InfoRow {
                        visible: page.screen.ipAddress.length > 0
                        label: Texts.ipAddress
                        value: page.screen.ipAddress
                    }
                    ClientLiveTrafficDetailRow {
                        objectName: "liveTrafficRow"
                        Layout.fillWidth: true
                        visible: page.screen.showLiveTraffic
                        clients: page.screen.clients
                        ipAddress: page.screen.ipAddress
                        label: Texts.liveTraffic
                    }
                    TrafficHistoryChart {
                        objectName: "trafficChart"
                        Layout.fillWidth: true
                        visible: page.screen.showLiveTraffic
                        history: page.screen.trafficHistory
                        peakBps: page.screen.trafficPeakBps
                        windowMs: page.screen.trafficWindowMs
                        caption: page.screen.trafficPeakCaption
                    }
                    InfoRow {
                        visible: page.screen.macAddress.length > 0
                        label: Texts.macAddress
                        value: page.screen.macAddress
                    }
                    InfoRow {
                        visible: page.screen.displayName.trim().length > 0
                        label: Texts.hostname
                        value: page.screen.displayName
                    }
                    InfoRow {
                        visible: page.screen.uptime.length > 0
                        label: Texts.connectionTime
                        value: page.screen.uptime
                    }
                    InfoRow {
                        visible: page.screen.ssid.length > 0
                        label: "SSID"
                        value: page.screen.ssid
                    }
                    InfoRow {
                        visible: page.screen.signalStrength.length > 0
                        label: Texts.signalStrength
                        value: page.screen.signalStrength
                    }

                    RowLayout {
                        objectName: "speedRow"
                        Layout.fillWidth: true
                        visible: page.screen.showSpeedRow
                        spacing: 8
                        Label {
                            Layout.preferredWidth: 120
                            Layout.alignment: Qt.AlignTop
                            text: Texts.speedLimit
                            color: Theme.secondaryText
                            font.pixelSize: Math.round(14 * Theme.textScale)
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Repeater {
                                model: [
                                    { icon: "upload", label: Texts.upload, value: page.screen.uploadLimit },
                                    { icon: "download", label: Texts.download, value: page.screen.downloadLimit }
                                ]
                                delegate: RowLayout {
                                    required property var modelData
                                    spacing: 6
                                    Icon {
                                        Layout.preferredWidth: size
                                        Layout.preferredHeight: size
                                        name: modelData.icon
                                        color: Theme.iconTint
                                        size: 18
                                    }
                                    Label {
                                        text: modelData.label + ": " + modelData.value
                                        color: Theme.text
                                        font.pixelSize: Math.round(14 * Theme.textScale)
                                    }
                                }
                            }
                        }
                    }

                    // The limit is kept in the lease, but fast-tracked traffic goes past it.
                    Rectangle {
                        objectName: "fastTrackWarning"
                        Layout.fillWidth: true
                        visible: page.screen.fastTrackWarning && !page.screen.isBanned
                                 && !page.screen.pendingApproval && page.screen.hasValidIp
                        implicitHeight: fastTrackRow.implicitHeight + 16
                        radius: 10
                        color: Theme.dark ? "#3D2F0A" : "#FFF4D6"
                        border.color: Theme.dark ? "#8A6A12" : "#F0B429"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: Texts.fastTrackBypassesSpeedLimits

                        RowLayout {
                            id: fastTrackRow
                            anchors.fill: parent
                            anchors.margins: 8
                            spacing: 8
                            Icon {
                                Layout.preferredWidth: 18
                                Layout.preferredHeight: 18
                                Layout.alignment: Qt.AlignTop
                                name: "warning"
                                color: Theme.dark ? "#8A6A12" : "#F0B429"
                                size: 18
                            }
                            Label {
                                Layout.fillWidth: true
                                text: Texts.fastTrackBypassesSpeedLimits
                                color: Theme.dark ? "#FFE08A" : "#6B4B00"
                                wrapMode: Text.Wrap
                                font.pixelSize: Math.round(13 * Theme.textScale)
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                    }

                    // The name editor: side by side when there is room, stacked otherwise.
                    ColumnLayout {
                        id: nameEditor
                        objectName: "nameEditor"
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        visible: page.screen.showNameEditor
                        spacing: 6
                        readonly property bool wide: width >= 520

                        RowLayout {
                            spacing: 6
                            Icon {
                                Layout.preferredWidth: size
                                Layout.preferredHeight: size
                                name: "edit"
                                color: Theme.secondaryText
                                size: 18
                            }
                            Label {
                                text: Texts.deviceName
                                color: Theme.secondaryText
                                font.pixelSize: Math.round(13 * Theme.textScale)
                            }
                        }
                        GridLayout {
                            Layout.fillWidth: true
                            columns: nameEditor.wide ? 2 : 1
                            columnSpacing: 10
                            rowSpacing: 10

                            SmartDirectionTextField {
                                id: nameField
                                objectName: "nameField"
                                Layout.fillWidth: true
                                Layout.preferredHeight: 52
                                text: page.screen.nameText
                                placeholderText: Texts.deviceName
                                enabled: page.screen.nameEditorEnabled
                                onTextEdited: page.screen.nameText = text
                                onAccepted: page.screen.saveName()
                            }
                            DetailActionButton {
                                objectName: "saveNameButton"
                                Layout.fillWidth: !nameEditor.wide
                                Layout.preferredWidth: nameEditor.wide ? 132 : -1
                                implicitHeight: 52
                                text: Texts.save
                                iconName: "save"
                                busy: page.screen.nameSaving
                                enabled: page.screen.nameEditorEnabled
                                onClicked: page.screen.saveName()
                            }
                        }
                    }

                    Notice {
                        objectName: "noAddressNotice"
                        visible: !page.screen.hasValidIp
                        iconName: "devices"
                        text: Texts.unknownDevice
                    }
                    Notice {
                        objectName: "pendingNotice"
                        visible: page.screen.pendingApproval
                        iconName: "pending"
                        tone: page.pendingOrange
                        text: Texts.pendingApproval
                    }
                    Notice {
                        objectName: "bannedNotice"
                        visible: page.screen.isBanned
                        iconName: "block"
                        tone: page.dangerRed
                        text: Texts.thisDeviceIsBanned
                    }

                    // ---- operations ----
                    ColumnLayout {
                        objectName: "operations"
                        Layout.fillWidth: true
                        visible: page.screen.hasValidIp
                        spacing: 10

                        SectionTitle { text: Texts.operations }
                        Notice {
                            visible: page.screen.pendingApproval
                            iconName: "pending"
                            tone: page.pendingOrange
                            text: Texts.pendingApproval
                        }
                        DetailActionButton {
                            objectName: "setSpeedButton"
                            visible: !page.screen.pendingApproval && !page.screen.isBanned
                            text: Texts.setSpeedLimit
                            iconName: "speed"
                            tone: Theme.primary
                            onClicked: page.screen.openSpeedSheet()
                        }
                        DetailActionButton {
                            objectName: "removeSpeedButton"
                            visible: !page.screen.pendingApproval && !page.screen.isBanned
                                     && page.screen.speedLimit.length > 0
                            text: "حذف سرعت"
                            iconName: "delete"
                            tone: page.dangerRed
                            outlined: true
                            enabled: !page.screen.busy
                            onClicked: page.screen.requestRemoveSpeedLimit()
                        }
                        DetailActionButton {
                            objectName: "banButton"
                            visible: !page.screen.pendingApproval && !page.screen.isBanned
                                     && !page.screen.isCurrentDevice
                            text: Texts.banDevice
                            iconName: "block"
                            tone: "#C62828"
                            enabled: !page.screen.busy
                            onClicked: page.screen.requestBan()
                        }
                        DetailActionButton {
                            objectName: "unbanButton"
                            visible: !page.screen.pendingApproval && page.screen.isBanned
                            text: Texts.unbanDevice
                            iconName: "lock_open"
                            tone: Theme.primary
                            onClicked: page.screen.requestUnban()
                        }
                    }
                }
            }
        }
    }

    // ---- the speed-limit sheet: a dialog on the desktop, a bottom sheet otherwise ----

    Dialog {
        id: speedDialog
        objectName: "speedDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 560, 560)
        height: Math.min(dialogForm.implicitHeight + topPadding + bottomPadding, 560,
                         parent ? parent.height - 48 : 560)
        modal: true
        padding: 20
        onClosed: page.screen.cancelSpeedSheet()

        contentItem: Flickable {
            contentHeight: dialogForm.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            SpeedLimitForm {
                id: dialogForm
                width: parent.width
                screen: page.screen
                sheetWidth: speedDialog.width
            }
        }
    }

    Drawer {
        id: speedDrawer
        objectName: "speedDrawer"
        parent: Overlay.overlay
        edge: Qt.BottomEdge
        width: parent ? parent.width : 760
        height: (parent ? parent.height : 720) * (Qt.inputMethod.visible ? 0.9 : 0.52)
        modal: true
        padding: 0
        onClosed: page.screen.cancelSpeedSheet()

        readonly property real cardWidth: Math.min(width, 760)

        background: Item {
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: speedDrawer.cardWidth
                height: parent.height
                color: Theme.surface
                radius: 20
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: parent.radius
                    color: parent.color
                }
            }
        }

        Flickable {
            anchors.horizontalCenter: parent.horizontalCenter
            width: speedDrawer.cardWidth
            height: parent.height
            contentHeight: drawerColumn.implicitHeight + 24
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: drawerColumn
                x: 20
                y: 12
                width: parent.width - 40
                spacing: 12
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    width: 40
                    height: 4
                    radius: 2
                    color: Theme.divider
                }
                SpeedLimitForm {
                    Layout.fillWidth: true
                    screen: page.screen
                    sheetWidth: speedDrawer.cardWidth
                }
            }
        }
    }

    // ---- the confirmations ----

    Dialog {
        id: banDialog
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
        function onNameTextReplaced() {
            nameField.cursorPosition = nameField.text.length
        }
    }
}
