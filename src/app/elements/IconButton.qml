import QtQuick
import QtQuick.Controls
import Tornvale

// A round button with one icon; its tooltip is also its name for screen readers.
ToolButton {
    id: root

    property string iconName
    property color iconColor: Theme.onPrimary
    property bool mirrorInRightToLeft: false
    property string tip

    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.StrongFocus
    Accessible.name: tip
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    ToolTip.visible: tip.length > 0 && (hovered || visualFocus)
    ToolTip.text: tip
    ToolTip.delay: 500

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: root.iconName
            color: root.iconColor
            opacity: root.enabled ? 1 : 0.4
            size: 22
            mirrorInRightToLeft: root.mirrorInRightToLeft
        }
    }
}
