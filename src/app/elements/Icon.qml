import QtQuick
import Tornvale

// One of the application's icons in a colour. Icons that point along the line of reading turn round in
// right-to-left layouts.
Item {
    id: root

    property string name
    property color color: Theme.text
    property real size: 24
    property bool mirrorInRightToLeft: false

    // Layouts see the icon's own size; the picture inside is drawn at twice that for sharpness.
    implicitWidth: size
    implicitHeight: size

    Image {
        anchors.fill: parent
        sourceSize: Qt.size(Math.ceil(root.size * 2), Math.ceil(root.size * 2))
        source: root.name.length > 0 ? "image://icons/" + root.name + "/" + root.color.toString().substring(1) : ""
        mirror: root.mirrorInRightToLeft && Texts.rightToLeft
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
