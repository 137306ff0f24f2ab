import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tornvale

// The home tab: the router, the new-connection lock and the connected and banned devices. Rows are built as
// they come into view; each live traffic badge repaints on its own.
Page {
    id: page

    required property HomePage screen
    readonly property bool narrow: width < 360
    readonly property color okGreen: Theme.dark ? "#66BB6A" : "#2E7D32"
    readonly property color bannedRed: Theme.dark ? "#EF9A9A" : "#C62828"
    readonly property color pendingOrange: Theme.dark ? "#FFB74D" : "#E65100"

    background: Rectangle { color: Theme.pageBackground }

    header: AppPageBar {
        title: Texts.appTitle
        showBack: false
        // The desktop's pull to refresh.
        IconButton {
            objectName: "refreshButton"
            iconName: "refresh"
            iconColor: Theme.barForeground
            tip: App.rightToLeft ? "بارگذاری مجدد" : "Reload"
            enabled: !page.screen.refreshing
            onClicked: page.screen.refreshSelectedTab()
        }
    }

    DesktopContent {
        anchors.fill: parent
        margin: 16

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            // ---- the router the application is logged in to ----
            Rectangle {
                objectName: "connectionHeader"
                Layout.fillWidth: true
                visible: page.screen.showHeader
                implicitHeight: headerColumn.implicitHeight + 24
                radius: 12
                color: Theme.surface
                border.color: Theme.divider

                ColumnLayout {
                    id: headerColumn
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 6

                    RowLayout {
                        visible: !page.screen.headerReady
                        spacing: 10
                        SkeletonBox { implicitWidth: 20; implicitHeight: 20; radius: 4 }
                        SkeletonBox { implicitWidth: 160; implicitHeight: 16; radius: 4 }
                    }
                    SkeletonBox {
                        visible: !page.screen.headerReady
                        implicitWidth: 140
                        implicitHeight: 12
                        radius: 4
                    }

                    RowLayout {
                        visible: page.screen.headerReady
                        spacing: 8
                        Icon { name: "router"; color: Theme.primary; size: 20 }
                        Label {
                            objectName: "routerTitle"
                            Layout.fillWidth: true
                            text: page.screen.routerTitle
                            color: Theme.text
                            font.bold: true
                            font.pixelSize: Math.round(16 * Theme.textScale)
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                        Rectangle {
                            visible: page.screen.usesTls
                            implicitWidth: sslText.implicitWidth + 12
                            implicitHeight: sslText.implicitHeight + 4
                            radius: 4
                            color: page.okGreen
                            Label {
                                id: sslText
                                anchors.centerIn: parent
                                text: "SSL"
                                color: "white"
                                font.pixelSize: Math.round(11 * Theme.textScale)
                                font.bold: true
                            }
                        }
                    }
                    Label {
                        visible: page.screen.headerReady
                        Layout.fillWidth: true
                        text: Texts.user + ": " + page.screen.userName
                        color: Theme.secondaryText
                        font.pixelSize: Math.round(13 * Theme.textScale)
                        horizontalAlignment: Text.AlignLeft
                    }
                    Label {
                        visible: page.screen.headerReady && page.screen.deviceIp.length > 0
                        Layout.fillWidth: true
                        text: Texts.yourDeviceIP + ": " + page.screen.deviceIp
                        color: Theme.secondaryText
                        font.pixelSize: Math.round(13 * Theme.textScale)
                        horizontalAlignment: Text.AlignLeft
                    }
                }
            }

            // ---- the new-connection lock ----
            Button {
                id: lockButton
                objectName: "lockToggle"
                Layout.fillWidth: true
                implicitHeight: 48
                enabled: page.screen.lockEnabled
                highlighted: page.screen.locked
                Material.accent: page.bannedRed
                Material.background: page.screen.locked ? "#C62828" : Theme.surface
                Material.foreground: page.screen.locked ? "white" : Theme.text
                onClicked: page.screen.toggleLock()

                contentItem: RowLayout {
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    BusyIndicator {
                        visible: page.screen.lockBusy
                        running: visible
                        implicitWidth: 20
                        implicitHeight: 20
                        padding: 0
                    }
                    Icon {
                        visible: !page.screen.lockBusy
                        name: page.screen.locked ? "lock" : "lock_open"
                        color: page.screen.locked ? "white" : Theme.text
                        size: 20
                    }
                    Label {
                        text: page.screen.locked ? Texts.lockNewConnectionsActive : Texts.lockNewConnections
                        color: page.screen.locked ? "white" : Theme.text
                        font.bold: true
                        opacity: lockButton.enabled ? 1 : 0.5
                    }
                    Item { Layout.fillWidth: true }
                }
            }

            // ---- the two tabs ----
            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                TabChoice {
                    objectName: "connectedTab"
                    home: page.screen
                    narrow: page.narrow
                    tab: HomePage.ConnectedTab
                    iconName: "devices"
                    label: page.screen.connectedTabLabel
                }
                TabChoice {
                    objectName: "bannedTab"
                    home: page.screen
                    narrow: page.narrow
                    tab: HomePage.BannedTab
                    iconName: "block"
                    label: page.screen.bannedTabLabel
                }
            }

            StackLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: page.screen.selectedTab

                // ---- connected devices ----
                Item {
                    PlaceholderRows {
                        anchors.fill: parent
                        visible: page.screen.connectedBody === HomePage.Placeholders
                        rows: 5
                    }

                    ColumnLayout {
                        objectName: "connectedError"
                        anchors.centerIn: parent
                        width: Math.min(parent.width - 32, 480)
                        visible: page.screen.connectedBody === HomePage.Failure
                        spacing: 12
                        Icon { Layout.alignment: Qt.AlignHCenter; name: "error"; color: Theme.error; size: 48 }
                        Label {
                            Layout.fillWidth: true
                            text: page.screen.errorMessage
                            color: Theme.text
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                        }
                        Button {
                            objectName: "retryButton"
                            Layout.alignment: Qt.AlignHCenter
                            text: Texts.retry
                            highlighted: true
                            Material.accent: Theme.primary
                            onClicked: page.screen.retry()
                        }
                    }

                    EmptyState {
                        visible: page.screen.connectedBody === HomePage.Nothing
                        objectName: "connectedEmpty"
                        iconName: "devices"
                        text: Texts.noConnectedDevices
                        paneHeight: page.height / 2
                        onRefreshRequested: page.screen.refreshSelectedTab()
                    }

                    ListView {
                        id: connectedList
                        objectName: "connectedList"
                        anchors.fill: parent
                        visible: page.screen.connectedBody === HomePage.Rows
                        clip: true
                        spacing: 8
                        bottomMargin: 96
                        cacheBuffer: 500
                        reuseItems: true
                        boundsBehavior: Flickable.DragOverBounds
                        model: page.screen.connectedDevices
                        activeFocusOnTab: true
                        ScrollBar.vertical: ScrollBar {}

                        function reportScroll() {
                            page.screen.connectedListScrolled(contentY - originY, height,
                                                              Math.max(0, contentHeight - height))
                        }
                        onContentYChanged: reportScroll()
                        onHeightChanged: reportScroll()
                        onContentHeightChanged: Qt.callLater(reportScroll)
                        // From the keyboard: the arrows move between rows, Return opens one.
                        Keys.onReturnPressed: openCurrent()
                        Keys.onEnterPressed: openCurrent()
                        function openCurrent() {
                            if (currentItem && !currentItem.waitsForApproval)
                                page.screen.openDevice(currentIndex)
                        }
                        // Pulling the list down past its top and letting go refreshes it.
                        onDragEnded: if (contentY - originY < -72) page.screen.refreshSelectedTab()

                        header: PullIndicator { list: connectedList; refreshing: page.screen.refreshing }
                        footer: FooterCount { text: page.screen.connectedFooter }

                        delegate: Item {
                            id: row
                            width: ListView.view.width

                            required property int index
                            required property string displayName
                            required property var ipAddress
                            required property var macAddress
                            required property var ssid
                            required property var signalStrength
                            required property var isOnline
                            required property bool isCurrentDevice
                            required property bool underOperation
                            required property bool approvalInProgress
                            required property bool countsAsStatic
                            required property bool waitsForApproval

                            readonly property bool hasAddress: !!ipAddress && ipAddress.length > 0
                            readonly property bool statusReady: page.screen.statusReady

                            implicitHeight: card.implicitHeight + (row.underOperation ? 2 : 0)
                            Component.onCompleted: page.screen.connectedRowBuilt(index)
                            ListView.onReused: page.screen.connectedRowBuilt(index)

                            TrafficListItemVisibility {
                                clients: page.screen.clients
                                index: row.index
                                row: row
                                list: row.ListView.view
                            }

                            Rectangle {
                                id: card
                                width: parent.width
                                implicitHeight: cardColumn.implicitHeight + 24
                                radius: 12
                                color: rowArea.containsMouse && !row.waitsForApproval ? Qt.lighter(Theme.surface, Theme.dark ? 1.25 : 0.98)
                                                                                      : Theme.surface
                                // The row the keyboard is on is framed.
                                readonly property bool keyboardCurrent: row.ListView.isCurrentItem
                                                                        && row.ListView.view.activeFocus
                                border.color: row.isCurrentDevice || keyboardCurrent ? Theme.primary : Theme.divider
                                border.width: keyboardCurrent ? 2 : 1

                                MouseArea {
                                    id: rowArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    enabled: !row.waitsForApproval
                                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                                    onClicked: page.screen.openDevice(row.index)
                                }

                                ColumnLayout {
                                    id: cardColumn
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.top: parent.top
                                    anchors.margins: 12
                                    spacing: 8

                                    RowLayout {
                                        Layout.fillWidth: true
                                        spacing: 12

                                        // Avatar, with the PC's check mark or the online dot on its corner.
                                        Item {
                                            implicitWidth: 48
                                            implicitHeight: 48
                                            Layout.alignment: Qt.AlignVCenter
                                            SkeletonBox {
                                                anchors.fill: parent
                                                radius: 24
                                                visible: !row.statusReady
                                            }
                                            Rectangle {
                                                anchors.fill: parent
                                                radius: 24
                                                visible: row.statusReady
                                                color: row.isCurrentDevice ? Theme.primary : page.okGreen
                                                Icon { anchors.centerIn: parent; name: "wifi"; color: "white"; size: 24 }
                                            }
                                            Rectangle {
                                                visible: row.statusReady && row.isCurrentDevice
                                                anchors.right: parent.right
                                                anchors.bottom: parent.bottom
                                                width: 18
                                                height: 18
                                                radius: 9
                                                color: Theme.surface
                                                Icon { anchors.centerIn: parent; name: "check"; color: Theme.primary; size: 14 }
                                            }
                                            Rectangle {
                                                objectName: "onlineDot"
                                                visible: row.statusReady && !row.isCurrentDevice && row.isOnline === true
                                                anchors.right: parent.right
                                                anchors.bottom: parent.bottom
                                                width: 10
                                                height: 10
                                                radius: 5
                                                color: page.okGreen
                                                border.color: "white"
                                                border.width: 1.5
                                            }
                                        }

                                        ColumnLayout {
                                            Layout.fillWidth: true
                                            spacing: 3

                                            Label {
                                                Layout.fillWidth: true
                                                text: row.displayName
                                                color: row.isCurrentDevice ? Theme.primary : Theme.text
                                                font.bold: true
                                                maximumLineCount: 2
                                                wrapMode: Text.Wrap
                                                elide: Text.ElideRight
                                                horizontalAlignment: Text.AlignLeft
                                            }
                                            Flow {
                                                Layout.fillWidth: true
                                                spacing: 6
                                                visible: row.countsAsStatic || row.waitsForApproval
                                                Chip {
                                                    visible: row.countsAsStatic
                                                    iconName: "lock"
                                                    text: "Static"
                                                    tint: Theme.primary
                                                }
                                                Chip {
                                                    objectName: "pendingChip"
                                                    visible: row.waitsForApproval
                                                    iconName: "pending"
                                                    text: Texts.pendingApproval
                                                    tint: page.pendingOrange
                                                }
                                            }
                                            Label {
                                                Layout.fillWidth: true
                                                visible: row.hasAddress
                                                text: row.macAddress ? row.ipAddress + " · " + row.macAddress : "IP: " + row.ipAddress
                                                color: Theme.secondaryText
                                                font.pixelSize: Math.round(12 * Theme.textScale)
                                                elide: Text.ElideRight
                                                horizontalAlignment: Text.AlignLeft
                                                    }
                                            Loader {
                                                active: !row.statusReady
                                                visible: active
                                                sourceComponent: Row {
                                                    spacing: 4
                                                    Repeater {
                                                        model: 3
                                                        SkeletonBox { width: 14; height: 10; radius: 4 }
                                                    }
                                                    SkeletonBox { width: 48; height: 10; radius: 4 }
                                                }
                                            }
                                            Label {
                                                Layout.fillWidth: true
                                                visible: row.statusReady && !!row.signalStrength && row.signalStrength.length > 0
                                                text: (row.signalStrength || "") + " dBm"
                                                      + (row.ssid && row.ssid.length > 0 ? " · " + row.ssid : "")
                                                color: Theme.secondaryText
                                                font.pixelSize: Math.round(12 * Theme.textScale)
                                                elide: Text.ElideRight
                                                horizontalAlignment: Text.AlignLeft
                                            }
                                        }

                                        ClientLiveTrafficBadge {
                                            Layout.alignment: Qt.AlignVCenter
                                            clients: page.screen.clients
                                            ipAddress: row.ipAddress || ""
                                            reserveSlot: true
                                        }
                                        Icon {
                                            visible: !row.waitsForApproval
                                            Layout.alignment: Qt.AlignVCenter
                                            name: "chevron"
                                            color: Theme.secondaryText
                                            size: 20
                                            mirrorInRightToLeft: true
                                        }
                                    }

                                    // Approve or reject a device that waits under the new-connection lock (made only for
                                    // such a device: most rows never need the buttons).
                                    Loader {
                                        Layout.fillWidth: true
                                        active: row.waitsForApproval
                                        visible: active
                                        sourceComponent: GridLayout {
                                            objectName: "approvalPanel"
                                            columns: card.width >= 280 ? 2 : 1
                                            columnSpacing: 8
                                            rowSpacing: 8
                                            ApprovalButton {
                                                objectName: "approveButton"
                                                text: Texts.approve
                                                iconName: "check"
                                                tint: Theme.primary
                                                busy: row.approvalInProgress
                                                onClicked: page.screen.approve(row.index)
                                            }
                                            ApprovalButton {
                                                objectName: "rejectButton"
                                                text: Texts.reject
                                                iconName: "block"
                                                tint: "#C62828"
                                                busy: row.approvalInProgress
                                                onClicked: page.screen.reject(row.index)
                                            }
                                        }
                                    }
                                }
                            }

                            Loader {
                                anchors.top: card.bottom
                                width: parent.width
                                height: 2
                                active: row.underOperation
                                sourceComponent: ProgressBar { indeterminate: true }
                            }
                        }
                    }
                }

                // ---- banned devices ----
                Item {
                    PlaceholderRows {
                        anchors.fill: parent
                        visible: page.screen.bannedBody === HomePage.Placeholders
                        rows: 4
                    }

                    EmptyState {
                        visible: page.screen.bannedBody === HomePage.Nothing
                        objectName: "bannedEmpty"
                        iconName: "block"
                        text: Texts.noBannedDevices
                        paneHeight: page.height / 2
                        onRefreshRequested: page.screen.refreshSelectedTab()
                    }

                    ListView {
                        id: bannedList
                        objectName: "bannedList"
                        anchors.fill: parent
                        visible: page.screen.bannedBody === HomePage.Rows
                        clip: true
                        spacing: 8
                        bottomMargin: 96
                        boundsBehavior: Flickable.DragOverBounds
                        model: page.screen.bannedDevices
                        activeFocusOnTab: true
                        ScrollBar.vertical: ScrollBar {}

                        function reportScroll() {
                            page.screen.bannedListScrolled(contentY - originY, Math.max(0, contentHeight - height))
                        }
                        onContentYChanged: reportScroll()
                        // A window shorter than the view cannot be scrolled: it asks for the next page itself.
                        onContentHeightChanged: Qt.callLater(reportScroll)
                        onHeightChanged: reportScroll()
                        // From the keyboard: the arrows move between rows, Return opens one, Delete unbans it.
                        Keys.onReturnPressed: if (currentItem) page.screen.openBannedDevice(currentIndex)
                        Keys.onEnterPressed: if (currentItem) page.screen.openBannedDevice(currentIndex)
                        Keys.onDeletePressed: if (currentItem) page.screen.requestUnban(currentIndex)
                        onDragEnded: if (contentY - originY < -72) page.screen.refreshSelectedTab()

                        header: PullIndicator { list: bannedList; refreshing: page.screen.refreshing }
                        footer: FooterCount { text: page.screen.bannedFooter }

                        delegate: Rectangle {
                            id: banned
                            width: ListView.view.width

                            required property int index
                            required property var address
                            required property var macAddress
                            required property var hostName

                            readonly property string title: hostName ? hostName : (address ? address : Texts.bannedDevice)

                            implicitHeight: bannedColumn.implicitHeight + 24
                            radius: 12
                            color: Theme.dark ? Qt.rgba(0.78, 0.16, 0.16, 0.16) : "#FFF5F5"
                            readonly property bool keyboardCurrent: banned.ListView.isCurrentItem
                                                                    && banned.ListView.view.activeFocus
                            border.color: keyboardCurrent ? page.bannedRed
                                                          : Theme.dark ? Qt.rgba(0.94, 0.6, 0.6, 0.35) : "#F5C2C2"
                            border.width: keyboardCurrent ? 2 : 1
                            Component.onCompleted: page.screen.bannedRowBuilt(index)

                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: page.screen.openBannedDevice(banned.index)
                            }

                            RowLayout {
                                id: bannedColumn
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.margins: 12
                                spacing: 12

                                Rectangle {
                                    implicitWidth: 48
                                    implicitHeight: 48
                                    radius: 24
                                    color: Theme.dark ? Qt.rgba(0.94, 0.6, 0.6, 0.2) : "#FDE0E0"
                                    Icon { anchors.centerIn: parent; name: "block"; color: page.bannedRed; size: 24 }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 3
                                    RowLayout {
                                        spacing: 8
                                        Label {
                                            Layout.fillWidth: true
                                            text: banned.title
                                            color: page.bannedRed
                                            font.bold: true
                                            elide: Text.ElideRight
                                            horizontalAlignment: Text.AlignLeft
                                        }
                                        Chip { text: Texts.banned; tint: page.bannedRed }
                                    }
                                    Label {
                                        visible: !!banned.address && banned.address.length > 0
                                        Layout.fillWidth: true
                                        text: "IP: " + banned.address
                                        color: Theme.secondaryText
                                        font.pixelSize: Math.round(12 * Theme.textScale)
                                        horizontalAlignment: Text.AlignLeft
                                    }
                                    Label {
                                        visible: !!banned.macAddress && banned.macAddress.length > 0
                                        Layout.fillWidth: true
                                        text: "MAC: " + banned.macAddress
                                        color: Theme.secondaryText
                                        font.pixelSize: Math.round(12 * Theme.textScale)
                                        horizontalAlignment: Text.AlignLeft
                                    }
                                }
                                IconButton {
                                    objectName: "unbanButton"
                                    iconName: "lock_open"
                                    iconColor: Theme.primary
                                    tip: Texts.unbanDeviceTooltip
                                    onClicked: page.screen.requestUnban(banned.index)
                                }
                                Icon { name: "chevron"; color: Theme.secondaryText; size: 20; mirrorInRightToLeft: true }
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- the unban confirmation ----
    Dialog {
        id: unbanDialog
        objectName: "unbanDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 400, 420)
        modal: true
        title: Texts.unbanDevice
        onClosed: page.screen.answerUnban(false)

        contentItem: Label {
            text: page.screen.unbanDialogText
            wrapMode: Text.Wrap
            color: Theme.text
        }
        footer: DialogButtonBox {
            DialogButton {
                objectName: "unbanCancel"
                text: Texts.cancel
                onClicked: page.screen.answerUnban(false)
            }
            DialogButton {
                objectName: "unbanConfirm"
                text: Texts.unban
                Material.foreground: Theme.primary
                onClicked: page.screen.answerUnban(true)
            }
        }
        onOpened: footer.contentChildren[0].forceActiveFocus()
    }

    Connections {
        target: page.screen
        function onUnbanDialogChanged() {
            if (page.screen.unbanDialogOpen)
                unbanDialog.open()
            else
                unbanDialog.close()
        }
    }

    // ---- parts ----

    // One half of the tab bar: underlined and tinted while selected.
    component TabChoice: ItemDelegate {
        id: choice

        property HomePage home
        property bool narrow: false
        property int tab
        property string iconName
        property string label
        readonly property bool selected: home.selectedTab === tab

        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: narrow ? 40 : 48
        Accessible.role: Accessible.PageTab
        Accessible.name: label
        onClicked: home.selectTab(tab)

        contentItem: RowLayout {
            spacing: 6
            Item { Layout.fillWidth: true }
            Icon {
                name: choice.iconName
                color: choice.selected ? Theme.primary : Theme.secondaryText
                size: choice.narrow ? 16 : 20
            }
            Label {
                text: choice.label
                color: choice.selected ? Theme.primary : Theme.secondaryText
                font.bold: choice.selected
                font.pixelSize: Math.round((choice.narrow ? 12 : 14) * Theme.textScale)
            }
            Item { Layout.fillWidth: true }
        }
        background: Rectangle {
            color: choice.selected ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08) : "transparent"
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: choice.selected ? 3 : 1
                color: choice.selected ? Theme.primary : Theme.divider
            }
        }
    }

    // Still grey rows standing in for devices that have not arrived yet.
    component PlaceholderRows: Column {
        property int rows: 5
        spacing: 8
        Repeater {
            model: parent.rows
            delegate: Rectangle {
                width: parent ? parent.width : 0
                height: 80
                radius: 12
                color: Theme.surface
                border.color: Theme.divider
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12
                    Rectangle { implicitWidth: 48; implicitHeight: 48; radius: 24; color: Theme.skeleton }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Rectangle { Layout.fillWidth: true; implicitHeight: 16; radius: 4; color: Theme.skeleton }
                        Rectangle { implicitWidth: 150; implicitHeight: 12; radius: 4; color: Theme.skeleton }
                    }
                }
            }
        }
    }

    // An icon and a line, in a pane half the window high that can be pulled to refresh.
    component EmptyState: Flickable {
        id: empty
        property string iconName
        property string text
        property real paneHeight: 400
        signal refreshRequested()
        anchors.left: parent.left
        anchors.right: parent.right
        height: Math.max(paneHeight, column.implicitHeight)
        contentHeight: height
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY < -72) refreshRequested()
        ColumnLayout {
            id: column
            anchors.centerIn: parent
            spacing: 12
            Icon { Layout.alignment: Qt.AlignHCenter; name: empty.iconName; color: Theme.secondaryText; size: 56 }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: empty.text
                color: Theme.secondaryText
                font.pixelSize: Math.round(15 * Theme.textScale)
            }
        }
    }

    // Shown above a list while it is pulled down or refreshing.
    component PullIndicator: Item {
        property Flickable list
        property bool refreshing: false
        width: list ? list.width : 0
        height: refreshing ? 40 : 0
        BusyIndicator {
            anchors.centerIn: parent
            implicitWidth: 28
            implicitHeight: 28
            running: parent.refreshing
            visible: running
        }
    }

    // "shown / all" under a list that shows a window of its devices.
    component FooterCount: Item {
        property alias text: count.text
        width: ListView.view ? ListView.view.width : 0
        height: count.text.length > 0 ? count.implicitHeight + 16 : 0
        visible: count.text.length > 0
        Label {
            id: count
            anchors.centerIn: parent
            color: Theme.secondaryText
            font.pixelSize: Math.round(12 * Theme.textScale)
        }
    }

    // A small tinted label with an optional icon.
    component Chip: Rectangle {
        id: chip
        property string iconName
        property string text
        property color tint: Theme.primary
        implicitWidth: chipRow.implicitWidth + 12
        implicitHeight: chipRow.implicitHeight + 4
        radius: 6
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 4
            Icon {
                visible: chip.iconName.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: chip.iconName
                color: chip.tint
                size: 12
            }
            Label {
                text: chip.text
                color: chip.tint
                font.pixelSize: Math.round(11 * Theme.textScale)
                font.bold: true
            }
        }
    }

    // The approve and reject buttons: disabled with a small spinner while an approval runs for the device.
    component ApprovalButton: Button {
        id: approval
        property string iconName
        property color tint
        Layout.fillWidth: true
        implicitHeight: 38
        property bool busy: false
        enabled: !busy
        Material.background: tint
        Material.foreground: "white"
        highlighted: true
        Material.accent: tint
        contentItem: RowLayout {
            spacing: 6
            Item { Layout.fillWidth: true }
            BusyIndicator {
                visible: approval.busy
                running: visible
                implicitWidth: 16
                implicitHeight: 16
                padding: 0
            }
            Icon { visible: !approval.busy; name: approval.iconName; color: "white"; size: 16 }
            Label { text: approval.text; color: "white"; font.bold: true }
            Item { Layout.fillWidth: true }
        }
    }
}
