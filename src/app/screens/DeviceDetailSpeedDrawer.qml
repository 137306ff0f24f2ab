import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tornvale

// The speed-limit sheet on a narrow window: a sheet that rises from the bottom, its card no wider than 760.
Drawer {
    id: speedDrawer
    Overlay.modal: ModalDim {}

    required property DeviceDetailScreen screen

    objectName: "speedDrawer"
    parent: Overlay.overlay
    edge: Qt.BottomEdge
    width: parent ? parent.width : 760
    height: (parent ? parent.height : 720) * (Qt.inputMethod.visible ? 0.9 : 0.52)
    modal: true
    padding: 0
    // Opened by its button only: a drag from the window's edge would open it outside the screen's flow.
    interactive: false
    onClosed: speedDrawer.screen.cancelSpeedSheet()

    readonly property real cardWidth: Math.min(width, 760)

    background: Item {
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: speedDrawer.cardWidth
            height: parent.height
            color: Theme.surface
            radius: 20
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.radius
                color: parent.color
            }
        }
    }

    Flickable {
        anchors.horizontalCenter: parent.horizontalCenter
        width: speedDrawer.cardWidth
        height: parent.height
        contentHeight: drawerColumn.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: drawerColumn
            x: 20
            y: 12
            width: parent.width - 40
            spacing: 12
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 40
                height: 4
                radius: 2
                color: Theme.divider
            }
            SpeedLimitForm {
                Layout.fillWidth: true
                screen: speedDrawer.screen
                sheetWidth: speedDrawer.cardWidth
            }
        }
    }
}
