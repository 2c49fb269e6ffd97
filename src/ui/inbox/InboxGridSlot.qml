import QtQuick
import Pelmora.Ui

// A place in an inbox grid row: the cell of the entry the row puts there (`entry`, one of
// its `cells`; none past the last entry) and its drag. When the row puts another entry
// there, the cell shows it at once, without fading from the one before; a menu open on
// the cell keeps acting on the entry it was opened for. A row put aside for another
// (`putAside`, `takeUp`) closes its cells' menus.
Item {
    id: slot

    property var entry: null
    property InboxModel inbox: null
    readonly property string entryId: slot.entry ? slot.entry.entryId : ""
    // The entry the open menu acts on.
    property string menuEntryId

    function putAside(): void { cell.putAside() }
    function takeUp(): void { cell.takeUp() }

    visible: slot.entry !== null
    // The texts and states are set together with `animated` off when the entry is
    // another one, so nothing of the entry before fades out into this one.
    onEntryChanged: {
        const entry = slot.entry
        if (!entry) return
        const another = entry.entryId !== cell.version
        const animated = cell.animated
        if (another) cell.animated = false
        cell.version = entry.entryId
        cell.fileName = entry.fileName
        cell.path = entry.path
        cell.sizeText = entry.sizeText
        cell.isImage = entry.isImage
        cell.unread = entry.unread
        cell.selected = entry.selected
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
