import QtQuick
import Pelmora.Ui

// Shown in place of a picture that could not be decoded.
Item {
    id: root

    GlyphLabel {
        anchors.centerIn: parent
        glyph: Glyph.brokenImage
        size: Math.max(1, 0.8 * Math.min(root.width > 0 ? root.width : 50, root.height > 0 ? root.height : 50))
        color: Theme.error
    }
}
