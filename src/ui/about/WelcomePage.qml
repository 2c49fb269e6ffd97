import QtQuick
import Pelmora.Ui

// One welcome page: a rounded card with the page's icon in a rounded square, its title
// and its text.
AppCard {
    id: card

    property string glyph
    property string title
    property string text

    padding: 24
    radius: 24
    // A bare template pane has no implicit size of its own; the pager sizes all cards
    // to the tallest.
    implicitHeight: card.implicitContentHeight + card.topPadding + card.bottomPadding

    Column {
        width: card.availableWidth
        spacing: 12

        Rectangle {
            // At the start of the line, the right in right-to-left layouts.
            anchors.left: parent.left
            width: 56
            height: 56
            radius: 16
            color: Theme.primaryContainer

            GlyphLabel {
                anchors.centerIn: parent
                glyph: card.glyph
                size: 28
                color: Theme.onPrimaryContainer
            }
        }

        PlainLabel {
            width: parent.width
            text: card.title
            font: Theme.titleLarge.font
            lineHeight: Theme.titleLarge.lineHeight
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
            Accessible.name: card.title
        }

        PlainLabel {
            width: parent.width
            text: card.text
            font: Theme.bodyLarge.font
            lineHeight: Theme.bodyLarge.font.pixelSize * 1.45
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.StaticText
            Accessible.name: card.text
        }
    }
}
