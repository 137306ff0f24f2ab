import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tornvale

// The device's download and upload rates over the last minutes, as the traffic badge showed them tick by
// tick: download in the brand colour, upload muted, both scaled to the highest rate on the chart, the newest
// at the right edge. Time runs left to right in both languages, as on any chart.
ColumnLayout {
    id: chart

    // Points of { t: monotonic ms, rx: bps, tx: bps }, oldest first.
    property var history: []
    property real peakBps: 0
    property real windowMs: 180000
    property string caption

    spacing: 6

    onHistoryChanged: canvas.requestPaint()

    Connections {
        target: Theme
        function onChanged() { canvas.requestPaint() }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 120
        radius: 10
        color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.03 + 0.03 * Theme.darkness)
        border.color: Theme.divider

        Canvas {
            id: canvas
            objectName: "trafficCanvas"
            anchors.fill: parent
            anchors.margins: 8
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()

            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const w = width
                const h = height
                ctx.strokeStyle = Theme.divider
                ctx.lineWidth = 1
                for (let i = 1; i <= 3; ++i) {
                    const y = Math.round(h * i / 4) + 0.5
                    ctx.beginPath()
                    ctx.moveTo(0, y)
                    ctx.lineTo(w, y)
                    ctx.stroke()
                }
                const points = chart.history
                if (!points || points.length === 0)
                    return
                const newest = points[points.length - 1].t
                // Some room above the highest rate; a quiet device still gets a readable scale.
                const top = Math.max(chart.peakBps * 1.15, 1000)
                const xOf = t => w - (newest - t) / chart.windowMs * w
                const yOf = bps => h - Math.min(bps / top, 1) * h

                const trace = (key, color, lineWidth, fill) => {
                    ctx.beginPath()
                    for (let i = 0; i < points.length; ++i) {
                        const x = xOf(points[i].t)
                        const y = yOf(points[i][key])
                        if (i === 0)
                            ctx.moveTo(x, y)
                        else
                            ctx.lineTo(x, y)
                    }
                    if (fill) {
                        ctx.save()
                        ctx.lineTo(xOf(newest), h)
                        ctx.lineTo(xOf(points[0].t), h)
                        ctx.closePath()
                        ctx.fillStyle = Qt.rgba(color.r, color.g, color.b, 0.15)
                        ctx.fill()
                        ctx.restore()
                        ctx.beginPath()
                        for (let j = 0; j < points.length; ++j) {
                            if (j === 0)
                                ctx.moveTo(xOf(points[j].t), yOf(points[j][key]))
                            else
                                ctx.lineTo(xOf(points[j].t), yOf(points[j][key]))
                        }
                    }
                    ctx.strokeStyle = color
                    ctx.lineWidth = lineWidth
                    ctx.lineJoin = "round"
                    ctx.stroke()
                }
                trace("tx", Theme.secondaryText, 1.5, false)
                trace("rx", Theme.primary, 2, true)
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 14

        Repeater {
            model: [
                { label: Texts.download, color: Theme.primary },
                { label: Texts.upload, color: Theme.secondaryText }
            ]
            delegate: RowLayout {
                required property var modelData
                spacing: 6
                Rectangle {
                    width: 10
                    height: 10
                    radius: 5
                    color: modelData.color
                }
                Label {
                    text: modelData.label
                    color: Theme.secondaryText
                    font.pixelSize: Math.round(12 * Theme.textScale)
                }
            }
        }
        Label {
            objectName: "trafficPeakCaption"
            Layout.fillWidth: true
            text: chart.caption
            color: Theme.secondaryText
            font.pixelSize: Math.round(12 * Theme.textScale)
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignRight
        }
    }
}
