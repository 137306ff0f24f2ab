import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tornvale

// A row of the banned devices: its name, address and MAC, with the unban button.
Rectangle {
    id: banned
    width: ListView.view.width

    required property int index
    required property var address
    required property var macAddress
    required property var hostName

    // What the row does not get from the model.
    required property HomePage screen
    required property color bannedRed

    readonly property string title: hostName ? hostName : (address ? address : Texts.bannedDevice)

    Accessible.role: Accessible.ListItem
    Accessible.name: [banned.title, banned.address && banned.address !== banned.title ? banned.address : "",
                      Texts.banned].filter(part => part.length > 0).join(App.rightToLeft ? "، " : ", ")

    implicitHeight: bannedColumn.implicitHeight + 24
    radius: 12
    color: Theme.shade("#FFF5F5", Qt.rgba(0.78, 0.16, 0.16, 0.16), Theme.darkness)
    readonly property bool keyboardCurrent: banned.ListView.isCurrentItem
                                            && banned.ListView.view.activeFocus
    border.color: keyboardCurrent ? banned.bannedRed
                                  : Theme.shade("#F5C2C2", Qt.rgba(0.94, 0.6, 0.6, 0.35), Theme.darkness)
    border.width: keyboardCurrent ? 2 : 1
    Component.onCompleted: banned.screen.bannedRowBuilt(index)

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: banned.screen.openBannedDevice(banned.index)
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
            color: Theme.shade("#FDE0E0", Qt.rgba(0.94, 0.6, 0.6, 0.2), Theme.darkness)
            Icon { anchors.centerIn: parent; name: "block"; color: banned.bannedRed; size: 24 }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            RowLayout {
                spacing: 8
                Label {
                    Layout.fillWidth: true
                    text: banned.title
                    color: banned.bannedRed
                    font.bold: true
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
                DeviceChip { text: Texts.banned; tint: banned.bannedRed }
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
            onClicked: banned.screen.requestUnban(banned.index)
        }
        Icon { name: "chevron"; color: Theme.secondaryText; size: 20; mirrorInRightToLeft: true }
    }
}
