import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tornvale

// The speed-limit sheet on the desktop: a dialog in the middle of the window.
Dialog {
    id: speedDialog
    Overlay.modal: ModalDim {}

    required property DeviceDetailScreen screen

    objectName: "speedDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 560, 560)
    height: Math.min(dialogForm.implicitHeight + topPadding + bottomPadding, 560,
                     parent ? parent.height - 48 : 560)
    modal: true
    padding: 20
    onClosed: speedDialog.screen.cancelSpeedSheet()

    contentItem: Flickable {
        contentHeight: dialogForm.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        SpeedLimitForm {
            id: dialogForm
            width: parent.width
            screen: speedDialog.screen
            sheetWidth: speedDialog.width
        }
    }
}
