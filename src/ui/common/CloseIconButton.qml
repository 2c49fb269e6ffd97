import QtQuick
import Pelmora.Ui

// The close button of full-screen views; a tap target of at least 48 by 48.
IconButton {
    glyph: Glyph.close
    toolTip: Texts.close
}
