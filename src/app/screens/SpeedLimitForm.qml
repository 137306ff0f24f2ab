import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tornvale

// The speed-limit sheet's content: an upload and a download rate, each a number and a unit, and the sheet's
// buttons. It starts from the screen's current limit each time the sheet opens; the screen checks the numbers.
ColumnLayout {
    id: form

    required property DeviceDetailScreen screen
    // The sheet's own width: the fields stand side by side from 560 up.
    property real sheetWidth: width
    readonly property var units: [ { text: "Mbps", value: "M" }, { text: "Kbps", value: "K" } ]
    readonly property color dangerRed: Theme.shade("#C62828", "#EF9A9A", Theme.darkness)

    spacing: 14

    function reset() {
        uploadField.number.text = form.screen.sheetUploadNumber
        uploadField.unitBox.currentIndex = form.screen.sheetUploadUnit === "K" ? 1 : 0
        downloadField.number.text = form.screen.sheetDownloadNumber
        downloadField.unitBox.currentIndex = form.screen.sheetDownloadUnit === "K" ? 1 : 0
    }

    function save() {
        form.screen.submitSpeedSheet(uploadField.number.text, form.units[uploadField.unitBox.currentIndex].value,
                                     downloadField.number.text, form.units[downloadField.unitBox.currentIndex].value)
    }

    Component.onCompleted: reset()

    Connections {
        target: form.screen
        function onSpeedSheetOpenChanged() {
            if (form.screen.speedSheetOpen)
                form.reset()
        }
    }

    // One rate: its title with an icon, the number and the unit, and the field's error under them.
    component RateField: ColumnLayout {
        id: rate
        property string title
        property string iconName
        property string error
        property alias number: numberField
        property alias unitBox: unitCombo
        spacing: 6

        RowLayout {
            spacing: 6
            Icon {
                Layout.preferredWidth: size
                Layout.preferredHeight: size
                name: rate.iconName
                color: Theme.iconTint
                size: 20
            }
            Label {
                text: rate.title
                color: Theme.text
                font.pixelSize: Math.round(15 * Theme.textScale)
                font.weight: Font.Medium
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TextField {
                id: numberField
                objectName: rate.objectName + "Number"
                Layout.fillWidth: true
                Layout.minimumWidth: 80
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                // Numbers are written left to right, placeholder included, in both languages.
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true
                horizontalAlignment: TextInput.AlignLeft
                selectByMouse: true
                placeholderText: "10"
                Accessible.name: rate.title
                Accessible.description: rate.error
                onAccepted: form.save()
            }
            ColumnLayout {
                spacing: 0
                Label {
                    text: Texts.speedUnit
                    color: Theme.secondaryText
                    font.pixelSize: Math.round(12 * Theme.textScale)
                }
                ComboBox {
                    id: unitCombo
                    objectName: rate.objectName + "Unit"
                    implicitWidth: 110
                    model: form.units
                    textRole: "text"
                    valueRole: "value"
                    Accessible.name: rate.title + " — " + Texts.speedUnit
                }
            }
        }
        Label {
            Layout.fillWidth: true
            visible: rate.error.length > 0
            text: rate.error
            color: form.dangerRed
            font.pixelSize: Math.round(12 * Theme.textScale)
            horizontalAlignment: Text.AlignLeft
        }
    }

    RowLayout {
        spacing: 10
        Icon {
            Layout.preferredWidth: size
            Layout.preferredHeight: size
            name: "speed"
            color: Theme.iconTint
            size: 24
        }
        Label {
            Layout.fillWidth: true
            text: Texts.setSpeedLimit
            color: Theme.text
            font.pixelSize: Math.round(19 * Theme.textScale)
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
        }
    }

    GridLayout {
        Layout.fillWidth: true
        columns: form.sheetWidth >= 560 ? 2 : 1
        columnSpacing: 16
        rowSpacing: 12

        RateField {
            id: uploadField
            Layout.alignment: Qt.AlignTop
            objectName: "upload"
            Layout.fillWidth: true
            title: Texts.upload
            iconName: "upload"
            error: form.screen.sheetUploadError
        }
        RateField {
            id: downloadField
            Layout.alignment: Qt.AlignTop
            objectName: "download"
            Layout.fillWidth: true
            title: Texts.download
            iconName: "download"
            error: form.screen.sheetDownloadError
        }
    }

    DetailActionButton {
        objectName: "sheetRemoveButton"
        visible: form.screen.speedLimit.length > 0
        implicitHeight: 46
        text: Texts.removeSpeedLimit
        iconName: "delete"
        tone: form.dangerRed
        outlined: true
        onClicked: form.screen.deleteFromSpeedSheet()
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        Item { Layout.fillWidth: true }
        DialogButton {
            objectName: "sheetCancelButton"
            text: Texts.cancel
            onClicked: form.screen.cancelSpeedSheet()
        }
        Button {
            objectName: "sheetSaveButton"
            text: Texts.save
            highlighted: true
            Material.accent: Theme.primary
            Material.background: Theme.primary
            Material.foreground: "white"
            focusPolicy: Qt.StrongFocus
            Accessible.name: text
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: form.save()
        }
    }
}
