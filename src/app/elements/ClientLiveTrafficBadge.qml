import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tornvale

// A device's live rates, download over upload, at the end of its row. It follows only its own address, so a
// tick of the client list repaints only the badges whose numbers moved. With `reserveSlot` it keeps its place
// in the row whatever it shows, so rows keep one width.
Item {
    id: root

    property alias clients: state.clients
    property string ipAddress
    property bool reserveSlot: true

    readonly property int look: state.look
    readonly property string rxText: state.rxText
    readonly property string txText: state.txText

    implicitWidth: reserveSlot || content.visible ? 104 : 0
    implicitHeight: reserveSlot || content.visible ? 40 : 0

    ClientLiveTrafficBadgeState {
        id: state
        ipAddress: root.ipAddress
    }

    Item {
        id: content
        anchors.fill: parent
        visible: state.look === ClientLiveTrafficBadgeState.Placeholder
                 || state.look === ClientLiveTrafficBadgeState.Rates
                 || (state.look === ClientLiveTrafficBadgeState.Idle && root.reserveSlot)

        Rectangle {
            objectName: "trafficPlaceholder"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 96
            height: 36
            radius: 8
            color: Theme.skeleton
            visible: state.look === ClientLiveTrafficBadgeState.Placeholder
        }

        Column {
            objectName: "trafficRates"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            visible: state.look === ClientLiveTrafficBadgeState.Rates || state.look === ClientLiveTrafficBadgeState.Idle

            RateLine {
                iconName: "arrow_down"
                text: state.look === ClientLiveTrafficBadgeState.Idle ? "—" : state.rxText
                bold: state.rxBold
                lineColor: state.active ? Theme.primary : Theme.secondaryText
            }
            RateLine {
                iconName: "arrow_up"
                text: state.look === ClientLiveTrafficBadgeState.Idle ? "—" : state.txText
                bold: state.txBold
                lineColor: Theme.secondaryText
            }
        }
    }

    // One rate: an arrow and the figure in a fixed-width field, so changing numbers do not shift the row.
    component RateLine: Row {
        property string iconName
        property alias text: figure.text
        property bool bold: false
        property color lineColor: Theme.secondaryText

        spacing: 4
        // Rates read left to right in both languages: the arrow, then the figure.
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: parent.iconName
            color: parent.lineColor
            size: 12
        }
        Label {
            id: figure
            width: 76
            clip: true
            elide: Text.ElideNone
            horizontalAlignment: Text.AlignRight
            color: parent.lineColor
            font.pixelSize: Math.round(12 * Theme.textScale)
            font.bold: parent.bold
            maximumLineCount: 1
        }
    }
}
