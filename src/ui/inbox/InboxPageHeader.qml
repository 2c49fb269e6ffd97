import QtQuick
import Pelmora.Ui

// The top of the inbox page, scrolling with the entries: the header row, the receive
// card and, while nothing is shown, the empty block filling the rest of the page. The
// header row spans the page (only the entries and the card keep to the centred column),
// so its buttons stay in sight beside the chips on a wide window.
Column {
    id: header

    required property InboxModel model
    property real viewHeight: 0
    property real insetLeft: 0
    property real insetRight: 0
    readonly property real rowInset: 16

    InboxChipRow {
        id: chipRow
        width: header.width
        model: header.model
        insetLeft: header.rowInset
        insetRight: header.rowInset
    }
    InboxReceiveCardView {
        id: card
        width: header.width
        model: header.model
        insetLeft: header.insetLeft
        insetRight: header.insetRight
    }
    Item {
        width: header.width
        height: header.model.empty ? Math.max(220, header.viewHeight - chipRow.height - card.height) : 0
        visible: header.model.empty

        Column {
            anchors.centerIn: parent
            spacing: 10

            GlyphLabel {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: Glyph.inbox
                size: 128
                color: Theme.outline
            }
            PlainLabel {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Texts.inboxEmptyHint
                color: Theme.outline
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
