import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tornvale

// The main window after a log-in: three tabs kept alive together behind a floating bottom bar. The portal
// tab's page (and with it the web engine) is made the first time the tab is opened.
Page {
    id: page

    required property MainScaffold screen
    property bool portalOpened: screen.currentIndex === 1

    onPortalOpenedChanged: if (portalOpened) portalLoader.active = true

    background: Rectangle { color: Theme.pageBackground }

    StackLayout {
        id: tabs
        anchors.fill: parent
        currentIndex: page.screen.currentIndex

        Loader {
            id: homeLoader
            Component.onCompleted: setSource(page.screen.homePage.view, { screen: page.screen.homePage })
        }
        Loader {
            id: portalLoader
            active: false
            onActiveChanged: if (active) setSource(page.screen.internetService.view, { screen: page.screen.internetService })
        }
        Loader {
            id: settingsLoader
            Component.onCompleted: setSource(page.screen.appSettings.view, { screen: page.screen.appSettings })
        }
    }

    // The floating bar: three equal items without labels; the selected one is a pill of the brand colour.
    Rectangle {
        id: bar
        objectName: "bottomBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: Math.min(parent.width - 48, 420)
        height: 64
        radius: 32
        color: Theme.surface
        border.color: Theme.divider

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 3
            z: -1
            radius: parent.radius
            color: Qt.rgba(0, 0, 0, 0.12 + 0.38 * Theme.darkness)
        }

        RowLayout {
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8

            Repeater {
                model: [
                    { icon: "home", tip: Texts.appTitle },
                    { icon: "globe", tip: App.rightToLeft ? "سرویس انترنت" : "Internet service" },
                    { icon: "gear", tip: Texts.settings }
                ]

                delegate: AbstractButton {
                    id: tab
                    required property var modelData
                    required property int index
                    readonly property bool selected: page.screen.currentIndex === index

                    objectName: "tab" + index
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.tip
                    Accessible.checked: selected
                    ToolTip.visible: hovered || visualFocus
                    ToolTip.text: modelData.tip
                    ToolTip.delay: 500
                    Keys.onReturnPressed: page.screen.selectTab(index)
                    Keys.onEnterPressed: page.screen.selectTab(index)
                    Keys.onSpacePressed: page.screen.selectTab(index)
                    onClicked: page.screen.selectTab(index)

                    background: Rectangle {
                        radius: height / 2
                        opacity: tab.selected ? 1 : 0
                        border.width: tab.visualFocus ? 2 : 0
                        border.color: Theme.text
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Qt.lighter(Theme.primary, 1.25) }
                            GradientStop { position: 1; color: Theme.primary }
                        }
                        Behavior on opacity {
                            NumberAnimation { duration: 220 }
                        }
                    }
                    contentItem: Item {
                        Icon {
                            anchors.centerIn: parent
                            name: tab.modelData.icon + (tab.selected ? "_filled" : "_outlined")
                            color: tab.selected ? "white" : Theme.iconTint
                            size: 24
                        }
                    }
                }
            }
        }
    }
}
