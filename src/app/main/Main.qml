import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tornvale

// The main window: the loading display until the settings are in, then the stack of screens that the
// navigator drives, and the transient messages at the bottom.
ApplicationWindow {
    id: window

    visible: false
    title: "Tornvale"
    color: Theme.pageBackground
    font.family: Theme.fontFamily.length > 0 ? Theme.fontFamily : Qt.application.font.family
    font.pixelSize: Math.round(14 * Theme.textScale)

    LayoutMirroring.enabled: App.rightToLeft
    LayoutMirroring.childrenInherit: true
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.iconTint
    Material.background: Theme.pageBackground
    Material.foreground: Theme.text

    BusyIndicator {
        anchors.centerIn: parent
        visible: App.loading
        running: visible
        Material.accent: Theme.iconTint
    }

    StackView {
        id: stack

        anchors.fill: parent
        visible: !App.loading
        focus: true

        function show(screen, replacing) {
            const page = replacing && stack.depth > 0
                ? stack.replace(stack.currentItem, screen.view, { screen: screen }, StackView.Immediate)
                : stack.push(screen.view, { screen: screen }, replacing ? StackView.Immediate : StackView.PushTransition)
            App.navigator.attachView(screen, page)
        }

        Connections {
            target: App.navigator
            function onScreenPushed(screen) { stack.show(screen, false) }
            function onScreenReplaced(screen) { stack.show(screen, true) }
            function onScreenPopped() { stack.pop() }
        }
    }

    TransientMessage {
        id: message
        messages: App.navigator.messages
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        // Above the home screen's floating tab bar; elsewhere near the edge, clear of the pages' buttons.
        anchors.bottomMargin: App.navigator.currentRoute === "/home" ? 104 : 24
        z: 100
    }
}
