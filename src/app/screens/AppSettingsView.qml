import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tornvale

// The settings tab: Wi-Fi, language and theme in one card, log-out in another; the choosers are sheets and
// log-out asks first.
Page {
    id: page

    required property AppSettingsScreen screen

    readonly property string languageName: page.screen.language === "en" ? Texts.english : Texts.persian
    readonly property var themeIcons: ({ light: "sun", dark: "moon", system: "brightness_auto" })
    readonly property var themeNames: ({ light: Texts.light, dark: Texts.dark, system: Texts.system })
    readonly property var encodingNames: ({
        "windows-1256": Texts.encodingWindows1256, "windows-1252": Texts.encodingWindows1252,
        "windows-1251": Texts.encodingWindows1251, "utf-8": Texts.encodingUtf8Only
    })

    background: Rectangle { color: Theme.pageBackground }

    header: AppPageBar {
        title: Texts.settings
        showBack: false
    }

    Flickable {
        anchors.fill: parent
        contentHeight: cards.implicitHeight + 140
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: cards
            width: Math.min(page.width - 32, 720)
            anchors.horizontalCenter: parent.horizontalCenter
            y: 16
            spacing: 16

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: firstCard.implicitHeight
                radius: 16
                color: Theme.surface
                border.color: Theme.divider
                clip: true

                ColumnLayout {
                    id: firstCard
                    width: parent.width
                    spacing: 0

                    SettingsRow {
                        objectName: "wifiRow"
                        Layout.fillWidth: true
                        visible: page.screen.wifiSettingsAvailable
                        iconName: "wifi"
                        title: Texts.wifiSettings
                        subtitle: Texts.wifiSettingsSubtitle
                        onClicked: page.screen.openWifiSettings()
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        visible: page.screen.wifiSettingsAvailable
                        height: 1
                        color: Theme.divider
                    }
                    SettingsRow {
                        objectName: "languageRow"
                        Layout.fillWidth: true
                        enabled: !page.screen.loading
                        busy: page.screen.loading
                        iconName: "translate"
                        title: Texts.language
                        subtitle: page.languageName
                        value: page.languageName
                        onClicked: languageSheet.open()
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        height: 1
                        color: Theme.divider
                    }
                    SettingsRow {
                        objectName: "themeRow"
                        Layout.fillWidth: true
                        enabled: !page.screen.loading
                        busy: page.screen.loading
                        iconName: page.themeIcons[page.screen.themeMode]
                        title: Texts.darkMode
                        subtitle: page.themeNames[page.screen.themeMode]
                        value: page.themeNames[page.screen.themeMode]
                        onClicked: themeSheet.open()
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        height: 1
                        color: Theme.divider
                    }
                    SettingsRow {
                        objectName: "routerTextEncodingRow"
                        Layout.fillWidth: true
                        enabled: !page.screen.loading
                        busy: page.screen.loading
                        iconName: "translate"
                        title: Texts.routerTextEncoding
                        subtitle: page.encodingNames[page.screen.routerTextEncoding]
                        value: page.encodingNames[page.screen.routerTextEncoding]
                        onClicked: routerTextEncodingSheet.open()
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: logoutRow.implicitHeight
                radius: 16
                color: Theme.surface
                border.color: Theme.divider
                clip: true

                SettingsRow {
                    id: logoutRow
                    objectName: "logoutRow"
                    width: parent.width
                    iconName: "logout"
                    iconColor: Theme.error
                    titleColor: Theme.error
                    arrowColor: Theme.error
                    title: Texts.logout
                    subtitle: Texts.logoutMessage
                    onClicked: page.screen.requestLogout()
                }
            }
        }
    }

    ChoiceSheet {
        id: languageSheet
        objectName: "languageSheet"
        parent: Overlay.overlay
        title: Texts.language
        current: page.screen.language
        choices: [
            { key: "fa", title: Texts.persian, subtitle: Texts.persian, icon: "translate" },
            { key: "en", title: Texts.english, subtitle: "English", icon: "translate" }
        ]
        onPicked: key => page.screen.chooseLanguage(key)
    }

    ChoiceSheet {
        id: themeSheet
        objectName: "themeSheet"
        parent: Overlay.overlay
        title: Texts.darkMode
        current: page.screen.themeMode
        choices: [
            { key: "light", title: Texts.light, subtitle: Texts.lightMode, icon: "sun" },
            { key: "dark", title: Texts.dark, subtitle: Texts.darkMode, icon: "moon" },
            { key: "system", title: Texts.system, subtitle: Texts.followSystem, icon: "brightness_auto" }
        ]
        onPicked: key => page.screen.chooseTheme(key)
    }

    ChoiceSheet {
        id: routerTextEncodingSheet
        objectName: "routerTextEncodingSheet"
        parent: Overlay.overlay
        title: Texts.routerTextEncoding
        current: page.screen.routerTextEncoding
        choices: [
            { key: "windows-1256", title: Texts.encodingWindows1256, subtitle: Texts.routerTextEncodingHint, icon: "translate" },
            { key: "windows-1252", title: Texts.encodingWindows1252, subtitle: Texts.routerTextEncodingHint, icon: "translate" },
            { key: "windows-1251", title: Texts.encodingWindows1251, subtitle: Texts.routerTextEncodingHint, icon: "translate" },
            { key: "utf-8", title: Texts.encodingUtf8Only, subtitle: Texts.encodingUtf8OnlyHint, icon: "translate" }
        ]
        onPicked: key => page.screen.chooseRouterTextEncoding(key)
    }

    Dialog {
        id: logoutDialog
        Overlay.modal: ModalDim {}
        objectName: "logoutDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 400, 420)
        modal: true
        title: Texts.logout
        // Any close but the log-out button answers no.
        onClosed: page.screen.answerLogout(false)

        contentItem: Label {
            text: Texts.logoutConfirm
            wrapMode: Text.Wrap
            color: Theme.text
            horizontalAlignment: Text.AlignLeft
        }

        footer: DialogButtonBox {
            DialogButton {
                objectName: "logoutCancel"
                text: Texts.cancel
                onClicked: page.screen.answerLogout(false)
            }
            DialogButton {
                objectName: "logoutConfirm"
                text: Texts.logout
                Material.foreground: Theme.error
                onClicked: page.screen.answerLogout(true)
            }
        }
        onOpened: footer.contentChildren[0].forceActiveFocus()
    }

    Connections {
        target: page.screen
        function onLogoutDialogOpenChanged() {
            if (page.screen.logoutDialogOpen)
                logoutDialog.open()
            else
                logoutDialog.close()
        }
    }
}
