import QtQuick
import Pelmora.Ui

// One icon glyph of the icon font; `glyph` takes a Glyph text.
PlainLabel {
    id: icon

    property alias glyph: icon.text
    property real size: 24

    font: Qt.font({ family: Glyph.fontFamily, pixelSize: icon.size })
    lineHeight: icon.size
    horizontalAlignment: Text.AlignHCenter
    color: Theme.onSurfaceVariant
}
