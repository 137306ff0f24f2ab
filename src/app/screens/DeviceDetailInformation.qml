import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tornvale

// The device's information: its type, addresses, live traffic and its recent chart, names, connection, signal,
// speed limit and the warning that fast-tracked traffic goes past the limit.
ColumnLayout {
    id: information

    required property DeviceDetailScreen screen

    spacing: 12

    // A label in a fixed column, then the value.
    component InfoRow: RowLayout {
        id: infoRow
        property string label
        property string value
        Layout.fillWidth: true
        spacing: 8
        Label {
            Layout.preferredWidth: 120
            Layout.alignment: Qt.AlignTop
            text: infoRow.label
            color: Theme.secondaryText
            font.pixelSize: Math.round(14 * Theme.textScale)
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        Label {
            Layout.fillWidth: true
            text: infoRow.value
            color: Theme.text
            font.pixelSize: Math.round(14 * Theme.textScale)
            wrapMode: Text.WrapAnywhere
            horizontalAlignment: Text.AlignLeft
        }
    }

    DeviceDetailSectionTitle { text: Texts.deviceInformation }
    InfoRow { label: Texts.type; value: information.screen.typeLabel }
    InfoRow {
        visible: information.screen.ipAddress.length > 0
        label: Texts.ipAddress
        value: information.screen.ipAddress
    }
    ClientLiveTrafficDetailRow {
        objectName: "liveTrafficRow"
        Layout.fillWidth: true
        visible: information.screen.showLiveTraffic
        clients: information.screen.clients
        ipAddress: information.screen.ipAddress
        label: Texts.liveTraffic
    }
    TrafficHistoryChart {
        objectName: "trafficChart"
        Layout.fillWidth: true
        visible: information.screen.showLiveTraffic
        history: information.screen.trafficHistory
        peakBps: information.screen.trafficPeakBps
        windowMs: information.screen.trafficWindowMs
        caption: information.screen.trafficPeakCaption
    }
    InfoRow {
        visible: information.screen.macAddress.length > 0
        label: Texts.macAddress
        value: information.screen.macAddress
    }
    InfoRow {
        visible: information.screen.displayName.trim().length > 0
        label: Texts.hostname
        value: information.screen.displayName
    }
    InfoRow {
        visible: information.screen.uptime.length > 0
        label: Texts.connectionTime
        value: information.screen.uptime
    }
    InfoRow {
        visible: information.screen.ssid.length > 0
        label: "SSID"
        value: information.screen.ssid
    }
    InfoRow {
        visible: information.screen.signalStrength.length > 0
        label: Texts.signalStrength
        value: information.screen.signalStrength
    }

    RowLayout {
        objectName: "speedRow"
        Layout.fillWidth: true
        visible: information.screen.showSpeedRow
        spacing: 8
        Label {
            Layout.preferredWidth: 120
            Layout.alignment: Qt.AlignTop
            text: Texts.speedLimit
            color: Theme.secondaryText
            font.pixelSize: Math.round(14 * Theme.textScale)
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Repeater {
                model: [
                    { icon: "upload", label: Texts.upload, value: information.screen.uploadLimit },
                    { icon: "download", label: Texts.download, value: information.screen.downloadLimit }
                ]
                delegate: RowLayout {
                    required property var modelData
                    spacing: 6
                    Icon {
                        Layout.preferredWidth: size
                        Layout.preferredHeight: size
                        name: modelData.icon
                        color: Theme.iconTint
                        size: 18
                    }
                    Label {
                        text: modelData.label + ": " + modelData.value
                        color: Theme.text
                        font.pixelSize: Math.round(14 * Theme.textScale)
                    }
                }
            }
        }
    }

    // The limit is kept in the lease, but fast-tracked traffic goes past it.
    Rectangle {
        objectName: "fastTrackWarning"
        Layout.fillWidth: true
        visible: information.screen.fastTrackWarning && !information.screen.isBanned
                 && !information.screen.pendingApproval && information.screen.hasValidIp
        implicitHeight: fastTrackRow.implicitHeight + 16
        radius: 10
        color: Theme.shade("#FFF4D6", "#3D2F0A", Theme.darkness)
        border.color: Theme.shade("#F0B429", "#8A6A12", Theme.darkness)
        Accessible.role: Accessible.StaticText
        Accessible.name: Texts.fastTrackBypassesSpeedLimits

        RowLayout {
            id: fastTrackRow
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8
            Icon {
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                Layout.alignment: Qt.AlignTop
                name: "warning"
                color: Theme.shade("#F0B429", "#8A6A12", Theme.darkness)
                size: 18
            }
            Label {
                Layout.fillWidth: true
                text: Texts.fastTrackBypassesSpeedLimits
                color: Theme.shade("#6B4B00", "#FFE08A", Theme.darkness)
                wrapMode: Text.Wrap
                font.pixelSize: Math.round(13 * Theme.textScale)
                horizontalAlignment: Text.AlignLeft
            }
        }
    }
}
