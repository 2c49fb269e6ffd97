import QtQuick
import Pelmora.Ui

// The one text element of the views. Names and messages come from peers, so text is
// never read as markup.
Text {
    textFormat: Text.PlainText
    color: Theme.onSurface
    font: Theme.bodyMedium.font
    lineHeight: Theme.bodyMedium.lineHeight
    lineHeightMode: Text.FixedHeight
    verticalAlignment: Text.AlignVCenter
}
