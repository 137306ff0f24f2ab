import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tornvale

// The window the UI tests show one screen's view in: the look of the application's own window
// (main/Main.qml) — font, mirroring, Material colours, transient messages — without its stack of screens,
// so that each view is made once, by the test, with its own controller. Keep it in step with Main.qml.
ApplicationWindow {
    width: 1280
    height: 720
    visible: false
    title: "Tornvale UI test"
    color: Theme.pageBackground
    font.family: Theme.fontFamily.length > 0 ? Theme.fontFamily : Qt.application.font.family
    font.pixelSize: Math.round(14 * Theme.textScale)

    LayoutMirroring.enabled: App.rightToLeft
    LayoutMirroring.childrenInherit: true
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.pageBackground
    Material.foreground: Theme.text

    TransientMessage {
        id: message
        objectName: "transientMessage"
        messages: App.navigator.messages
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        // Above the home screen's floating tab bar; elsewhere near the edge, clear of the pages' buttons.
        anchors.bottomMargin: App.navigator.currentRoute === "/home" ? 104 : 24
        z: 100
    }
}
