import QtQuick
import Pelmora.Ui

// The skeleton card while a scan runs or no device is listed; a highlight sweeps
// across it while scanning.
Item {
    id: root

    property bool scanning: false
    readonly property color barColor: Qt.rgba(Theme.onSurfaceVariant.r, Theme.onSurfaceVariant.g,
                                              Theme.onSurfaceVariant.b, 0.07)

    implicitWidth: 432
    implicitHeight: card.implicitHeight + 10

    DeviceCard {
        id: card
        x: 16
        width: root.width - 32
        tappable: false
        glyph: Glyph.devices
        glyphColor: root.barColor
        color: Qt.rgba(Theme.surfaceContainerHighest.r, Theme.surfaceContainerHighest.g,
                       Theme.surfaceContainerHighest.b, 0.3)
        text: Texts.nearbyDevices
        titleItem: PlaceholderBar {
            text: "PC, Mac, Windows"
            fontSize: 28
            color: root.barColor
        }
        subtitleItem: Row {
            spacing: 10
            PlaceholderBar { text: "Windows"; color: root.barColor }
            PlaceholderBar { text: "192.168.0.1"; color: root.barColor }
        }

        // The sweep: a soft white band crossing the card every 3 s.
        Item {
            anchors.fill: parent
            clip: true
            visible: root.scanning

            Rectangle {
                id: band
                width: parent.width / 2
                height: parent.height
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0) }
                    GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.3) }
                    GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
                }

                NumberAnimation on x {
                    running: root.scanning && Theme.durationScale > 0
                    from: -band.width
                    to: card.width
                    duration: 3000
                    loops: Animation.Infinite
                }
            }
        }
    }
}
