import QtQuick
import Pelmora.Ui

// A place in an inbox grid row: the cell of the entry the row puts there (`entry`; none
// past the last entry) and its drag. When the row puts another entry there, the cell
// shows it at once, without fading from the one before; a menu open on the cell keeps
// acting on the entry it was opened for.
Item {
    id: slot

    property inboxGridCell entry
    property InboxModel inbox: null
    // Its row is put aside for another: the cell's menu closes, and it changes without
    // animating until the row is taken up.
    property bool shelved: false
    readonly property string entryId: slot.entry.entryId
    // The entry the open menu acts on.
    property string menuEntryId

    visible: slot.entry.present
    onShelvedChanged: {
        if (slot.shelved) cell.putAside()
        else cell.takeUp()
    }
    // The texts and states are set together with `animated` off when the entry is
    // another one, so nothing of the entry before fades out into this one.
    onEntryChanged: {
        if (!slot.entry.present) return
        var animated = cell.animated
        if (slot.entry.entryId !== cell.version) cell.animated = false
        cell.version = slot.entry.entryId
        cell.fileName = slot.entry.fileName
        cell.path = slot.entry.path
        cell.sizeText = slot.entry.sizeText
        cell.isImage = slot.entry.isImage
        cell.unread = slot.entry.unread
        cell.selected = slot.entry.selected
        cell.animated = animated
    }
    Component.onCompleted: slot.entryChanged()

    InboxGridEntry {
        id: cell
        anchors.fill: parent
        opacity: drag.dragging ? 0.5 : 1
        Behavior on opacity {
            enabled: cell.animated
            NumberAnimation { duration: Theme.duration(250) }
        }
        selectionMode: slot.inbox ? slot.inbox.selection.active : false
        filePreviews: slot.inbox ? slot.inbox.filePreviews : true
        onMenuOpened: slot.menuEntryId = slot.entryId
        onClicked: slot.inbox.openEntry(slot.entryId)
        onLongPressed: slot.inbox.longPressEntry(slot.entryId)
        onToggleRequested: slot.inbox.openEntry(slot.entryId)
        onSaveRequested: slot.inbox.saveEntry(slot.menuEntryId)
        onShareRequested: slot.inbox.shareEntry(slot.menuEntryId)
        onDeleteRequested: slot.inbox.deleteEntry(slot.menuEntryId)
    }
    InboxEntryDrag {
        id: drag
        anchors.fill: parent
        model: slot.inbox
        entryId: slot.entryId
    }
}
