import QtQuick
import Tornvale

// A grey rounded box whose opacity pulses while the data it stands for loads.
Rectangle {
    id: root

    color: Theme.skeleton
    radius: 8

    SequentialAnimation on opacity {
        running: root.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0.3; to: 0.7; duration: 800; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 0.7; to: 0.3; duration: 800; easing.type: Easing.InOutQuad }
    }
}
