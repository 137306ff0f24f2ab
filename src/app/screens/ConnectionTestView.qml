import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tornvale

// The connection test: a router's address and account, a test log-in, then a test of the client query.
// A diagnostic screen: the account to try and the results of the two tests, in the reading direction of the
// language.
Page {
    id: page

    required property ConnectionTestScreen screen

    LayoutMirroring.enabled: Texts.rightToLeft
    LayoutMirroring.childrenInherit: true

    readonly property color successColor: Theme.shade("#2E7D32", "#81C784", Theme.darkness)
    readonly property color successBackground: Theme.shade("#E8F5E9", "#1B3320", Theme.darkness)

    background: Rectangle { color: Theme.pageBackground }

    header: AppPageBar {
        title: Texts.connTestTitle
    }

    component FieldLabel: Label {
        color: Theme.secondaryText
        font.pixelSize: Math.round(13 * Theme.textScale)
    }
    component FieldError: Label {
        visible: text.length > 0
        color: Theme.error
        font.pixelSize: Math.round(12 * Theme.textScale)
    }
    // A field whose text is read left to right (addresses, numbers, accounts), with an icon at its start.
    component LatinField: TextField {
        id: field
        property string iconName
        Layout.fillWidth: true
        // The icon at the start of the reading direction; the text stays left to right.
        leftPadding: Texts.rightToLeft ? 16 : 44
        rightPadding: Texts.rightToLeft ? 44 : 16
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        horizontalAlignment: TextInput.AlignLeft
        selectByMouse: true
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        FieldIcon {
            name: field.iconName
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: form.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form
            width: Math.min(scroller.width - 32, 560)
            x: (scroller.width - width) / 2
            y: 24
            spacing: 14

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                FieldLabel { text: Texts.connTestAddress }
                LatinField {
                    id: addressField
                    objectName: "addressField"
                    iconName: "router"
                    text: page.screen.address
                    onTextEdited: page.screen.address = text
                    placeholderText: "192.168.88.1"
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhUrlCharactersOnly
                    Accessible.name: Texts.connTestAddress
                    KeyNavigation.tab: portField
                }
                FieldError {
                    objectName: "addressError"
                    text: page.screen.addressError
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                FieldLabel { text: Texts.connTestPort }
                LatinField {
                    id: portField
                    objectName: "portField"
                    iconName: "link"
                    text: page.screen.port
                    onTextEdited: page.screen.port = text
                    placeholderText: "2752"
                    inputMethodHints: Qt.ImhDigitsOnly
                    Accessible.name: Texts.connTestPort
                    KeyNavigation.tab: usernameField
                }
                FieldError {
                    objectName: "portError"
                    text: page.screen.portError
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                FieldLabel { text: Texts.username }
                LatinField {
                    id: usernameField
                    objectName: "usernameField"
                    iconName: "person"
                    text: page.screen.username
                    onTextEdited: page.screen.username = text
                    placeholderText: "admin"
                    Accessible.name: Texts.username
                    KeyNavigation.tab: passwordField
                }
                FieldError {
                    objectName: "usernameError"
                    text: page.screen.usernameError
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                FieldLabel { text: Texts.wifiPasswordLabel }
                LatinField {
                    id: passwordField
                    objectName: "passwordField"
                    iconName: "lock"
                    text: page.screen.password
                    onTextEdited: page.screen.password = text
                    placeholderText: Texts.connTestPasswordHint
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                    Accessible.name: Texts.wifiPasswordLabel
                    KeyNavigation.tab: sslBox
                    onAccepted: page.screen.startConnectionTest()
                }
                FieldError {
                    objectName: "passwordError"
                    text: page.screen.passwordError
                }
            }

            // The check box at the start of its row, its title and subtitle after it.
            ItemDelegate {
                id: sslRow
                Layout.fillWidth: true
                focusPolicy: Qt.NoFocus
                onClicked: page.screen.useSsl = !page.screen.useSsl
                background: Rectangle {
                    radius: 12
                    color: sslRow.hovered ? Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.05) : "transparent"
                }
                contentItem: RowLayout {
                    spacing: 8
                    CheckBox {
                        id: sslBox
                        objectName: "sslCheckBox"
                        checked: page.screen.useSsl
                        Material.accent: Theme.primary
                        Accessible.name: Texts.connTestUseSsl
                        KeyNavigation.tab: connectButton
                        onToggled: page.screen.useSsl = checked
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: Texts.connTestUseSsl
                            color: Theme.text
                            font.weight: Font.Medium
                            horizontalAlignment: Text.AlignLeft
                        }
                        Label {
                            Layout.fillWidth: true
                            text: Texts.connTestSslHint
                            color: Theme.secondaryText
                            font.pixelSize: Math.round(13 * Theme.textScale)
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            Button {
                id: connectButton
                objectName: "connectionTestButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 50
                enabled: !page.screen.isLoading
                Accessible.name: contentLabel.text
                Keys.onReturnPressed: page.screen.startConnectionTest()
                Keys.onEnterPressed: page.screen.startConnectionTest()
                onClicked: page.screen.startConnectionTest()
                background: Rectangle {
                    radius: 12
                    color: connectButton.enabled ? Theme.primary : Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.55)
                    border.width: connectButton.visualFocus ? 2 : 0
                    border.color: Theme.text
                }
                contentItem: Label {
                    id: contentLabel
                    text: page.screen.isLoading ? Texts.connTestConnecting : Texts.connTestConnect
                    color: "white"
                    font.pixelSize: Math.round(15 * Theme.textScale)
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }

            Button {
                id: clientsButton
                objectName: "clientTestButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 50
                visible: page.screen.connectionSucceeded
                enabled: !page.screen.isLoading
                Accessible.name: clientsLabel.text
                Keys.onReturnPressed: page.screen.startClientTest()
                Keys.onEnterPressed: page.screen.startClientTest()
                onClicked: page.screen.startClientTest()
                background: Rectangle {
                    radius: 12
                    color: clientsButton.down ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12) : "transparent"
                    border.width: clientsButton.visualFocus ? 2 : 1
                    border.color: Theme.iconTint
                }
                contentItem: Label {
                    id: clientsLabel
                    text: page.screen.isLoading ? Texts.connTestFetching : Texts.connTestClients
                    color: Theme.iconTint
                    opacity: clientsButton.enabled ? 1 : 0.6
                    font.pixelSize: Math.round(15 * Theme.textScale)
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }

            Rectangle {
                objectName: "resultBox"
                Layout.fillWidth: true
                visible: page.screen.resultMessage.length > 0
                implicitHeight: resultRow.implicitHeight + 24
                radius: 12
                color: page.screen.connectionSucceeded ? page.successBackground : Theme.errorContainer
                border.color: page.screen.connectionSucceeded ? page.successColor : Theme.error
                Accessible.role: Accessible.AlertMessage
                Accessible.name: page.screen.resultMessage

                RowLayout {
                    id: resultRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 10
                    Icon {
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: 22
                        Layout.alignment: Qt.AlignTop
                        name: page.screen.connectionSucceeded ? "check" : "error"
                        color: page.screen.connectionSucceeded ? page.successColor : Theme.error
                        size: 22
                    }
                    Label {
                        objectName: "resultText"
                        Layout.fillWidth: true
                        text: page.screen.resultMessage
                        color: page.screen.connectionSucceeded ? page.successColor : Theme.error
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                    }
                }
            }
        }
    }

    Dialog {
        id: resultDialog
        Overlay.modal: ModalDim {}
        objectName: "clientTestDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 380, 380)
        modal: true
        onClosed: page.screen.closeResultDialog()

        // In the language's direction, as the page is (a popup takes its direction from the window).
        header: Label {
            text: Texts.connTestResult
            LayoutMirroring.enabled: Texts.rightToLeft
            horizontalAlignment: Text.AlignLeft
            elide: Label.ElideRight
            padding: 24
            bottomPadding: 0
            color: Theme.text
            font.pixelSize: Math.round(18 * Theme.textScale)
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
        }

        contentItem: Label {
            objectName: "clientTestText"
            LayoutMirroring.enabled: Texts.rightToLeft
            text: page.screen.resultDialogText
            wrapMode: Text.Wrap
            color: Theme.text
            horizontalAlignment: Text.AlignLeft
        }

        footer: DialogButtonBox {
            LayoutMirroring.enabled: Texts.rightToLeft
            LayoutMirroring.childrenInherit: true
            DialogButton {
                objectName: "clientTestClose"
                text: Texts.close
                onClicked: resultDialog.close()
            }
        }
        onOpened: footer.contentChildren[0].forceActiveFocus()
    }

    Connections {
        target: page.screen
        function onResultDialogChanged() {
            if (page.screen.resultDialogOpen)
                resultDialog.open()
            else
                resultDialog.close()
        }
    }
}
