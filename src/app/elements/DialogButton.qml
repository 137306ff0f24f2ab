import QtQuick
import QtQuick.Controls

// A button of a dialog's button row; Enter presses it as Space does.
Button {
    flat: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
