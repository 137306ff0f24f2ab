import QtQuick
import Tornvale

// What a modal dialog or sheet lays over the page under it: the theme's scrim, which darkens in both themes
// (the style's own lightens the page in the dark theme).
Rectangle {
    color: Theme.scrim

    Behavior on opacity {
        NumberAnimation { duration: 150 }
    }
}
