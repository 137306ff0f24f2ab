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
    readonly property color okGreen: Theme.shade("#2E7D32", "#66BB6A", Theme.darkness)
    readonly property color bannedRed: Theme.shade("#C62828", "#EF9A9A", Theme.darkness)
    readonly property color pendingOrange: Theme.shade("#E65100", "#FFB74D", Theme.darkness)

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
            HomeHeader {
                Layout.fillWidth: true
                screen: page.screen
                okGreen: page.okGreen
            }

            // ---- the new-connection lock ----
            HomeLockToggle {
                Layout.fillWidth: true
                screen: page.screen
                bannedRed: page.bannedRed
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
                        Accessible.role: Accessible.List
                        Accessible.name: Texts.connectedDevices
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

                        delegate: ConnectedDeviceRow {
                            screen: page.screen
                            okGreen: page.okGreen
                            pendingOrange: page.pendingOrange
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
                        Accessible.role: Accessible.List
                        Accessible.name: Texts.bannedDevices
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

                        delegate: BannedDeviceRow {
                            screen: page.screen
                            bannedRed: page.bannedRed
                        }
                    }
                }
            }
        }
    }

    // ---- the unban confirmation ----
    Dialog {
        id: unbanDialog
        Overlay.modal: ModalDim {}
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
}
