import QtQuick
import Pelmora.Ui

// The card's progress bar: the primary colour over the track, round ends.
Rectangle {
    id: bar

    property real value: 0

    implicitWidth: 200
    implicitHeight: 10
    radius: 10
    color: Theme.surfaceContainerHighest

    Rectangle {
        x: bar.LayoutMirroring.enabled ? bar.width - width : 0
        width: bar.width * Math.max(0, Math.min(1, bar.value))
        height: bar.height
        radius: 10
        color: Theme.primary
    }
}
