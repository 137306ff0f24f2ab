import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tornvale

// The live traffic line of the device screen: a muted label in a fixed column, then the device's badge.
RowLayout {
    id: root

    property alias clients: badge.clients
    property alias ipAddress: badge.ipAddress
    property string label

    spacing: 8

    Label {
        Layout.preferredWidth: 120
        Layout.alignment: Qt.AlignVCenter
        text: root.label
        color: Theme.secondaryText
        font.pixelSize: Math.round(14 * Theme.textScale)
        elide: Text.ElideRight
    }
    Item { Layout.fillWidth: true }
    ClientLiveTrafficBadge {
        id: badge
        objectName: "detailTrafficBadge"
        Layout.alignment: Qt.AlignVCenter
        reserveSlot: false
    }
}
