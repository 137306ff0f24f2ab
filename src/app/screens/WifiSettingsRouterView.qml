import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tornvale

// The Wi-Fi settings route: the settings form, a spinner until an outdoor board's web page takes the route
// over, or the placeholder that waits for the router's information.
Page {
    id: page

    required property WifiSettingsRouterScreen screen

    background: Rectangle { color: Theme.pageBackground }

    Loader {
        anchors.fill: parent
        sourceComponent: page.screen.choice === WifiSettingsRouterScreen.NativeForm ? nativeForm
                       : page.screen.choice === WifiSettingsRouterScreen.WebPage ? redirect
                       : placeholder
    }

    Component {
        id: nativeForm
        WifiNativeSettingsView {
            screen: page.screen.nativeScreen
        }
    }

    Component {
        id: redirect
        Item {
            BusyIndicator {
                anchors.centerIn: parent
                running: true
                Material.accent: Theme.iconTint
            }
        }
    }

    Component {
        id: placeholder
        Page {
            objectName: "wifiPlaceholder"
            background: Rectangle { color: Theme.pageBackground }
            header: AppPageBar {
                title: Texts.wifiSettings
            }

            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                spacing: 16

                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    visible: page.screen.placeholderError.length === 0
                    running: visible
                    Material.accent: Theme.iconTint
                }
                Label {
                    Layout.fillWidth: true
                    visible: page.screen.placeholderError.length === 0
                    text: Texts.wifiLoading
                    color: Theme.secondaryText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "placeholderError"
                    Layout.fillWidth: true
                    visible: page.screen.placeholderError.length > 0
                    text: page.screen.placeholderError
                    color: Theme.text
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Button {
                    objectName: "placeholderClose"
                    Layout.alignment: Qt.AlignHCenter
                    visible: page.screen.placeholderError.length > 0
                    text: Texts.cancel
                    highlighted: true
                    Material.accent: Theme.primary
                    onClicked: page.screen.close()
                }
            }
        }
    }
}
