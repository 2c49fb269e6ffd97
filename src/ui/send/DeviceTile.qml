import QtQuick
import Pelmora.Ui

// One row of the send tab's device list: the device's card with the progress of its
// upload, padded 16 at the sides and 10 below; a tap reports the row's key.
Item {
    id: tile

    required property string key
    required property string name
    required property string subtitle
    required property string ip
    required property string glyph
    required property bool paired
    required property bool transferring
    required property real fraction
    required property string fileCountText
    required property string percentText
    required property string remainingText
    required property string bytesText
    signal tapped(string key)

    implicitWidth: 432
    implicitHeight: card.implicitHeight + 10

    TransferProgressView {
        id: card
        x: 16
        width: tile.width - 32
        name: tile.name
        subtitle: tile.subtitle
        ip: tile.ip
        glyph: tile.glyph
        watermark: Glyph.sensors
        paired: tile.paired
        transferring: tile.transferring
        fraction: tile.fraction
        fileCountText: tile.fileCountText
        percentText: tile.percentText
        remainingText: tile.remainingText
        bytesText: tile.bytesText
        onClicked: tile.tapped(tile.key)
    }
}
