import QtQuick
import Pelmora.Ui

// Asks for a forced scan; a spinner while one runs, still pressable.
IconButton {
    id: button

    property bool scanning: false

    glyph: button.scanning ? "" : Glyph.scan
    toolTip: Texts.networkScan

    // The spinner keeps 4 of padding inside the glyph's 24 by 24 box.
    ProgressArc {
        anchors.centerIn: parent
        width: 24 - 2 * 4
        height: 24 - 2 * 4
        visible: button.scanning
        color: Theme.onSurfaceVariant
        strokeWidth: 3
        span: 0.75

        RotationAnimation on rotation {
            running: button.scanning && Theme.durationScale > 0
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
