import QtQuick
import QtQuick.Controls
import Tornvale

// A short message floating above the content at the bottom of the window: the brand colour for news, red
// for failures.
Rectangle {
    id: root

    property bool isError: false

    function show(text, error, durationMs) {
        label.text = text
        root.isError = error
        hideTimer.interval = durationMs
        hideTimer.restart()
        root.opacity = 1
    }

    width: Math.min(label.implicitWidth + 40, (parent ? parent.width : 600) - 48)
    height: label.implicitHeight + 24
    radius: 10
    color: isError ? "#C62828" : Theme.primary
    opacity: 0
    visible: opacity > 0

    Behavior on opacity {
        NumberAnimation { duration: 180 }
    }

    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    Label {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 40)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: "white"
        font.pixelSize: Math.round(14 * Theme.textScale)
    }

    Timer {
        id: hideTimer
        onTriggered: root.opacity = 0
    }
}
