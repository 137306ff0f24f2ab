import QtQuick
import QtQuick.Controls
import Tornvale

// A one-line text field that writes and aligns its text by the text itself: right to left as soon as it
// holds a Persian (or other right-to-left) letter, left to right otherwise. The direction is taken anew on
// every change; the text is never changed.
TextField {
    id: root

    property string errorText
    readonly property bool contentRightToLeft: ScreenRules.isRightToLeft(text)

    // The field's own direction, whatever the layout around it.
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    horizontalAlignment: contentRightToLeft ? TextInput.AlignRight : TextInput.AlignLeft
    selectByMouse: true
    Accessible.name: placeholderText
    Accessible.description: errorText
}
