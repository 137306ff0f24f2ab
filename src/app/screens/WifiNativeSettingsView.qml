import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tornvale

// The Wi-Fi form: interface, network name, key and hidden flag; then what was saved, with the way out of the
// application (the PC usually has to join the changed network again).
Page {
    id: page

    required property WifiNativeSettingsScreen screen

    // The highest container tone of the brand's scheme: the form stands on it.
    readonly property color containerColor: Theme.shade("#DDE5E2", "#242F2C", Theme.darkness)
    readonly property color fieldColor: Theme.shade("#FFFFFF", "#1A2421", Theme.darkness)
    readonly property color amberBackground: Theme.shade("#FFF4D6", "#3D2F0A", Theme.darkness)
    readonly property color amberBorder: Theme.shade("#F0B429", "#8A6A12", Theme.darkness)
    readonly property color amberText: Theme.shade("#6B4B00", "#FFE08A", Theme.darkness)

    background: Rectangle { color: page.containerColor }

    header: AppPageBar {
        title: page.screen.hasSaveResult ? Texts.wifiSaveSuccessTitle : Texts.wifiSettings
        showBack: !page.screen.hasSaveResult && App.navigator.canPop
    }

    // ---- what the body shows, in this order: success, loading, error, form ----
    Loader {
        anchors.fill: parent
        sourceComponent: page.screen.hasSaveResult ? successView
                       : page.screen.loading ? loadingView
                       : page.screen.errorText.length > 0 ? errorView
                       : formView
    }

    Component {
        id: loadingView
        Item {
            ColumnLayout {
                anchors.centerIn: parent
                spacing: 16
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: true
                    Material.accent: Theme.iconTint
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: Texts.wifiLoading
                    color: Theme.secondaryText
                }
            }
        }
    }

    Component {
        id: errorView
        WifiNativeErrorPanel {
            screen: page.screen
        }
    }

    Component {
        id: formView
        WifiNativeForm {
            screen: page.screen
            fieldColor: page.fieldColor
            amberBackground: page.amberBackground
            amberBorder: page.amberBorder
            amberText: page.amberText
        }
    }

    Component {
        id: successView
        WifiNativeSuccessView {
            screen: page.screen
            containerColor: page.containerColor
        }
    }

    Dialog {
        id: errorDialog
        Overlay.modal: ModalDim {}
        objectName: "wifiErrorDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 420, 420)
        modal: true
        title: Texts.error
        onClosed: page.screen.closeErrorDialog()

        contentItem: Label {
            objectName: "wifiErrorDialogText"
            text: page.screen.errorDialogMessage
            wrapMode: Text.Wrap
            color: Theme.text
            horizontalAlignment: Text.AlignLeft
        }

        footer: DialogButtonBox {
            DialogButton {
                objectName: "wifiErrorDialogClose"
                text: Texts.cancel
                onClicked: errorDialog.close()
            }
        }
        onOpened: footer.contentChildren[0].forceActiveFocus()
    }

    Connections {
        target: page.screen
        function onErrorDialogChanged() {
            if (page.screen.errorDialogOpen)
                errorDialog.open()
            else
                errorDialog.close()
        }
    }
}
