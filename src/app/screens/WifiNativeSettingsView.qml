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
    readonly property color containerColor: Theme.dark ? "#242F2C" : "#DDE5E2"
    readonly property color fieldColor: Theme.dark ? "#1A2421" : "#FFFFFF"
    readonly property color amberBackground: Theme.dark ? "#3D2F0A" : "#FFF4D6"
    readonly property color amberBorder: Theme.dark ? "#8A6A12" : "#F0B429"
    readonly property color amberText: Theme.dark ? "#FFE08A" : "#6B4B00"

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
        Item {
            ColumnLayout {
                objectName: "wifiErrorPanel"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 460)
                spacing: 16

                Icon {
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    Layout.alignment: Qt.AlignHCenter
                    name: "error"
                    color: Theme.error
                    size: 48
                }
                Label {
                    objectName: "wifiErrorText"
                    Layout.fillWidth: true
                    text: page.screen.errorText
                    color: Theme.text
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Button {
                    id: reconnectButton
                    objectName: "wifiReconnectButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: Math.max(implicitWidth, 180)
                    visible: page.screen.offersReconnect
                    enabled: !page.screen.reconnecting
                    Accessible.name: Texts.wifiReconnect
                    onClicked: page.screen.reconnectToRouter()
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 20
                        color: reconnectButton.enabled ? (reconnectButton.down ? Qt.darker(Theme.primary, 1.15) : Theme.primary)
                                                       : Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.55)
                        border.width: reconnectButton.visualFocus ? 2 : 0
                        border.color: Theme.text
                    }
                    contentItem: Item {
                        implicitWidth: reconnectLabel.implicitWidth
                        implicitHeight: reconnectLabel.implicitHeight
                        Label {
                            id: reconnectLabel
                            anchors.centerIn: parent
                            visible: !page.screen.reconnecting
                            text: Texts.wifiReconnect
                            color: "white"
                            font.weight: Font.DemiBold
                        }
                        BusyIndicator {
                            anchors.centerIn: parent
                            visible: page.screen.reconnecting
                            running: visible
                            implicitWidth: 24
                            implicitHeight: 24
                            Material.accent: "white"
                        }
                    }
                }
                Button {
                    id: retryButton
                    objectName: "wifiRetryButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: Math.max(implicitWidth, 180)
                    text: Texts.retry
                    flat: true
                    font.capitalization: Font.MixedCase
                    Material.foreground: Theme.iconTint
                    onClicked: page.screen.retry()
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 20
                        color: retryButton.down ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12) : "transparent"
                        border.width: retryButton.visualFocus ? 2 : 1
                        border.color: Theme.iconTint
                    }
                }
            }
        }
    }

    Component {
        id: formView
        Flickable {
            id: scroller
            contentHeight: form.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: form
                objectName: "wifiForm"
                width: Math.min(scroller.width - 32, 640)
                x: (scroller.width - width) / 2
                y: 24
                spacing: 18

                // 1. the interface, when there is a choice
                ColumnLayout {
                    Layout.fillWidth: true
                    visible: page.screen.interfaceChoices.length > 1
                    spacing: 4
                    Label {
                        text: Texts.wifiInterfaceLabel
                        color: Theme.secondaryText
                        font.pixelSize: Math.round(13 * Theme.textScale)
                    }
                    ComboBox {
                        objectName: "interfaceChoice"
                        Layout.fillWidth: true
                        model: page.screen.interfaceChoices
                        textRole: "label"
                        valueRole: "id"
                        currentIndex: page.screen.interfaceIndex
                        Accessible.name: Texts.wifiInterfaceLabel
                        onActivated: page.screen.chooseInterface(currentValue)
                    }
                }

                // 2. the network name
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        text: Texts.wifiNameLabel
                        color: Theme.secondaryText
                        font.pixelSize: Math.round(13 * Theme.textScale)
                    }
                    SmartDirectionTextField {
                        id: nameField
                        objectName: "networkNameField"
                        Layout.fillWidth: true
                        text: page.screen.networkName
                        onTextEdited: page.screen.networkName = text
                        maximumLength: 32
                        placeholderText: Texts.wifiNameLabel
                        errorText: page.screen.networkNameError
                        leftPadding: 44
                        KeyNavigation.tab: passwordField
                        Icon {
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            name: "wifi"
                            color: Theme.secondaryText
                            size: 20
                        }
                    }
                    Label {
                        objectName: "networkNameError"
                        visible: page.screen.networkNameError.length > 0
                        text: page.screen.networkNameError
                        color: Theme.error
                        font.pixelSize: Math.round(12 * Theme.textScale)
                    }
                }

                // 3. the key: empty keeps the router's
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        text: Texts.wifiPasswordLabel
                        color: Theme.secondaryText
                        font.pixelSize: Math.round(13 * Theme.textScale)
                    }
                    TextField {
                        id: passwordField
                        objectName: "wifiPasswordField"
                        Layout.fillWidth: true
                        text: page.screen.password
                        onTextEdited: page.screen.password = text
                        placeholderText: Texts.wifiPasswordHint
                        maximumLength: 63
                        echoMode: page.screen.obscurePassword ? TextInput.Password : TextInput.Normal
                        leftPadding: 44
                        rightPadding: 48
                        LayoutMirroring.enabled: false
                        LayoutMirroring.childrenInherit: true
                        horizontalAlignment: TextInput.AlignLeft
                        selectByMouse: true
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                        Accessible.name: Texts.wifiPasswordLabel
                        Accessible.description: page.screen.passwordError
                        KeyNavigation.tab: eyeButton
                        Icon {
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            name: "lock"
                            color: Theme.secondaryText
                            size: 20
                        }
                        IconButton {
                            id: eyeButton
                            objectName: "wifiPasswordEye"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            iconName: page.screen.obscurePassword ? "eye_off" : "eye"
                            iconColor: Theme.secondaryText
                            tip: page.screen.obscurePassword ? (App.rightToLeft ? "نمایش رمز" : "Show password")
                                                             : (App.rightToLeft ? "پنهان کردن رمز" : "Hide password")
                            KeyNavigation.tab: hideSwitch
                            onClicked: page.screen.toggleObscurePassword()
                        }
                    }
                    Label {
                        objectName: "wifiPasswordError"
                        visible: page.screen.passwordError.length > 0
                        text: page.screen.passwordError
                        color: Theme.error
                        font.pixelSize: Math.round(12 * Theme.textScale)
                    }
                }

                // 4. a new key lands on a profile other interfaces may share
                Rectangle {
                    objectName: "sharedProfileWarning"
                    Layout.fillWidth: true
                    visible: page.screen.showsSharedProfileWarning
                    implicitHeight: warningRow.implicitHeight + 24
                    radius: 12
                    color: page.amberBackground
                    border.color: page.amberBorder
                    Accessible.role: Accessible.StaticText
                    Accessible.name: Texts.wifiSharedProfileWarning

                    RowLayout {
                        id: warningRow
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 10
                        Icon {
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 22
                            Layout.alignment: Qt.AlignTop
                            name: "warning"
                            color: page.amberBorder
                            size: 22
                        }
                        Label {
                            Layout.fillWidth: true
                            text: Texts.wifiSharedProfileWarning
                            color: page.amberText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                }

                // 5. the hidden flag
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: hideRow.implicitHeight + 16
                    radius: 12
                    color: page.fieldColor
                    border.color: Theme.divider

                    RowLayout {
                        id: hideRow
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 8
                        spacing: 12
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: Texts.wifiHideSsid
                                color: Theme.text
                                font.pixelSize: Math.round(15 * Theme.textScale)
                                font.weight: Font.Medium
                                horizontalAlignment: Text.AlignLeft
                                wrapMode: Text.Wrap
                            }
                            Label {
                                Layout.fillWidth: true
                                text: Texts.wifiHideSsidSubtitle
                                color: Theme.secondaryText
                                font.pixelSize: Math.round(13 * Theme.textScale)
                                horizontalAlignment: Text.AlignLeft
                                wrapMode: Text.Wrap
                            }
                        }
                        Switch {
                            id: hideSwitch
                            objectName: "hideSsidSwitch"
                            checked: page.screen.hidden
                            Material.accent: Theme.primary
                            Accessible.name: Texts.wifiHideSsid
                            KeyNavigation.tab: saveButton
                            onToggled: page.screen.hidden = checked
                        }
                    }
                }

                // 6. save
                Button {
                    id: saveButton
                    objectName: "wifiSaveButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 52
                    Layout.topMargin: 6
                    enabled: !page.screen.saving
                    Accessible.name: Texts.wifiSave
                    Keys.onReturnPressed: page.screen.save()
                    Keys.onEnterPressed: page.screen.save()
                    onClicked: page.screen.save()
                    background: Rectangle {
                        radius: 12
                        color: saveButton.enabled ? Theme.primary : Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.55)
                        border.width: saveButton.visualFocus ? 2 : 0
                        border.color: Theme.text
                    }
                    contentItem: Item {
                        Label {
                            anchors.centerIn: parent
                            visible: !page.screen.saving
                            text: Texts.wifiSave
                            color: "white"
                            font.pixelSize: Math.round(16 * Theme.textScale)
                            font.weight: Font.DemiBold
                        }
                        BusyIndicator {
                            anchors.centerIn: parent
                            visible: page.screen.saving
                            running: visible
                            implicitWidth: 28
                            implicitHeight: 28
                            Material.accent: "white"
                        }
                    }
                }
            }
        }
    }

    Component {
        id: successView
        Flickable {
            id: successScroller
            contentHeight: Math.max(card.implicitHeight + 48, height)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Rectangle {
                id: card
                objectName: "wifiSuccessView"
                width: Math.min(successScroller.width - 32, 440)
                implicitHeight: cardColumn.implicitHeight + 48
                x: (successScroller.width - width) / 2
                y: Math.max(24, (successScroller.height - implicitHeight) / 2)
                radius: 20
                color: Theme.surface
                border.color: Theme.divider

                ColumnLayout {
                    id: cardColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 24
                    spacing: 14

                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 88
                        implicitHeight: 88
                        radius: 44
                        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, Theme.dark ? 0.35 : 0.14)
                        Icon {
                            anchors.centerIn: parent
                            name: "check"
                            color: Theme.iconTint
                            size: 48
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: Texts.wifiSaveSuccessTitle
                        color: Theme.text
                        font.pixelSize: Math.round(19 * Theme.textScale)
                        font.weight: Font.Bold
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                    Label {
                        Layout.fillWidth: true
                        text: Texts.wifiSaveSuccess
                        color: Theme.secondaryText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }

                    // what was saved
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        implicitHeight: summary.implicitHeight + 16
                        radius: 12
                        color: page.containerColor

                        ColumnLayout {
                            id: summary
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.margins: 14
                            spacing: 10

                            Repeater {
                                model: [
                                    { icon: "wifi", label: "نام وایفای", value: page.screen.savedNetworkName, name: "savedNetworkName" },
                                    { icon: "lock", label: "رمز وایفای", value: page.screen.savedPasswordDisplay, name: "savedPassword" },
                                    { icon: page.screen.savedVisibility === "مخفی" ? "eye_off" : "eye", label: "حالت نمایش",
                                      value: page.screen.savedVisibility, name: "savedVisibility" }
                                ]
                                delegate: RowLayout {
                                    required property var modelData
                                    Layout.fillWidth: true
                                    spacing: 12
                                    Icon {
                                        Layout.preferredWidth: 22
                                        Layout.preferredHeight: 22
                                        name: modelData.icon
                                        color: Theme.iconTint
                                        size: 22
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 0
                                        Label {
                                            Layout.fillWidth: true
                                            text: modelData.label
                                            color: Theme.secondaryText
                                            font.pixelSize: Math.round(12 * Theme.textScale)
                                            horizontalAlignment: Text.AlignLeft
                                        }
                                        Label {
                                            objectName: modelData.name
                                            Layout.fillWidth: true
                                            text: modelData.value
                                            color: Theme.text
                                            font.pixelSize: Math.round(15 * Theme.textScale)
                                            font.weight: Font.Medium
                                            horizontalAlignment: Text.AlignLeft
                                            wrapMode: Text.WrapAnywhere
                                        }
                                    }
                                }
                            }
                        }
                    }

                    // how to get back on the network
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: noteRow.implicitHeight + 24
                        radius: 12
                        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, Theme.dark ? 0.22 : 0.08)
                        border.color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.35)

                        RowLayout {
                            id: noteRow
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 10
                            Icon {
                                Layout.preferredWidth: 22
                                Layout.preferredHeight: 22
                                Layout.alignment: Qt.AlignTop
                                name: "info"
                                color: Theme.iconTint
                                size: 22
                            }
                            Label {
                                Layout.fillWidth: true
                                text: Texts.wifiSaveSuccessReconnectBody
                                color: Theme.text
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                    }

                    Button {
                        id: closeAppButton
                        objectName: "wifiCloseAppButton"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 50
                        Layout.topMargin: 4
                        Accessible.name: Texts.wifiCloseApp
                        Keys.onReturnPressed: page.screen.closeApp()
                        Keys.onEnterPressed: page.screen.closeApp()
                        onClicked: page.screen.closeApp()
                        background: Rectangle {
                            radius: 12
                            color: closeAppButton.down ? Qt.darker(Theme.primary, 1.15) : Theme.primary
                            border.width: closeAppButton.visualFocus ? 2 : 0
                            border.color: Theme.text
                        }
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: 10
                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "logout"
                                    color: "white"
                                    size: 20
                                    mirrorInRightToLeft: true
                                }
                                Label {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: Texts.wifiCloseApp
                                    color: "white"
                                    font.pixelSize: Math.round(15 * Theme.textScale)
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                    }
                    Button {
                        objectName: "wifiBackButton"
                        Layout.fillWidth: true
                        text: Texts.wifiBackWithoutClose
                        flat: true
                        font.capitalization: Font.MixedCase
                        Material.foreground: Theme.iconTint
                        onClicked: page.screen.leave()
                    }
                }
            }
        }
    }

    Dialog {
        id: errorDialog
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
