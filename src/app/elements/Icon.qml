import QtQuick
import Tornvale

// One of the application's icons in a colour. Icons that point along the line of reading turn round in
// right-to-left layouts.
Image {
    id: root

    property string name
    property color color: Theme.text
    property real size: 24
    property bool mirrorInRightToLeft: false

    width: size
    height: size
    sourceSize: Qt.size(Math.ceil(size * 2), Math.ceil(size * 2))
    source: name.length > 0 ? "image://icons/" + name + "/" + root.color.toString().substring(1) : ""
    mirror: mirrorInRightToLeft && Texts.rightToLeft
    fillMode: Image.PreserveAspectFit
    smooth: true
}
