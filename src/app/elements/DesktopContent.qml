import QtQuick

// A frame that keeps its content at the top centre of the space, inside a margin, no wider than the
// maximum width.
Item {
    id: root

    property real maximumWidth: 1120
    property real margin: 0
    default property alias content: frame.data

    Item {
        id: frame
        anchors.top: parent.top
        anchors.topMargin: root.margin
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.margin
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.maximumWidth, root.width - 2 * root.margin)
    }
}
