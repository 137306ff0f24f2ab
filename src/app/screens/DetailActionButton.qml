import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tornvale

// A wide button of the device screen with an icon: filled in its colour, or outlined in it; a spinner takes
// the icon's place while its work runs.
Button {
    id: action
    property string iconName
    property color tone: Theme.primary
    property bool outlined: false
    property bool busy: false
    Layout.fillWidth: true
    implicitHeight: 48
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    background: Rectangle {
        radius: 10
        color: action.outlined ? (action.hovered ? Qt.rgba(action.tone.r, action.tone.g, action.tone.b, 0.08)
                                                 : "transparent")
                               : action.tone
        border.color: action.tone
        border.width: action.outlined || action.visualFocus ? 1.5 : 0
        opacity: action.enabled ? (action.down ? 0.8 : 1) : 0.45
    }
    contentItem: Item {
        implicitWidth: actionRow.implicitWidth
        implicitHeight: actionRow.implicitHeight
        Row {
            id: actionRow
            anchors.centerIn: parent
            spacing: 8
            BusyIndicator {
                visible: action.busy
                running: visible
                width: 22
                height: 22
                Material.accent: action.outlined ? action.tone : "white"
            }
            Icon {
                visible: !action.busy && action.iconName.length > 0
                name: action.iconName
                color: action.outlined ? action.tone : "white"
                size: 20
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                text: action.text
                color: action.outlined ? action.tone : "white"
                font.pixelSize: Math.round(15 * Theme.textScale)
                font.weight: Font.Medium
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
