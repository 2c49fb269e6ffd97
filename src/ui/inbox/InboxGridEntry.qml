import QtQuick
import Pelmora.Ui

// A received file as a grid cell: its card with the size, picture or extension and
// name, the unread dot near the start corner and the entry's actions at the top end.
// A selected cell shows its texts in the primary colour. A grid may put the cell aside
// and take it up for another entry (`putAside`, `takeUp`): meanwhile it changes without
// animating, and its menu closes.
FileCard {
    id: cell

    property string fileName
    property string path
    property string version
    property string sizeText
    property bool isImage: false
    property bool unread: false
    property bool selected: false
    property bool selectionMode: false
    property bool filePreviews: true
    property bool animated: true
    signal longPressed()
    signal saveRequested()
    signal shareRequested()
    signal deleteRequested()
    signal toggleRequested()
    signal menuOpened()

    function putAside(): void {
        cell.animated = false
        actions.closeMenu()
    }
    function takeUp(): void { cell.animated = true }

    text: cell.fileName
    Accessible.selectable: cell.selectionMode
    Accessible.selected: cell.selected
    onPressAndHold: cell.longPressed()

    FileGridCell {
        anchors.fill: parent
        name: cell.fileName
        path: cell.path
        isImage: cell.isImage
        sizeText: cell.sizeText
        showPreview: cell.filePreviews
        version: cell.version
        animated: cell.animated
        backgroundColor: cell.selected ? Theme.tinted(Theme.surface, 3) : Theme.tinted(Theme.surface, 5)
        textColor: cell.selected ? Theme.primary : Theme.onSurface
    }

    UnreadDot {
        x: cell.mirrored ? parent.width - width - 11 : 11
        y: 11
        unread: cell.unread
        animated: cell.animated
    }

    InboxEntryActions {
        id: actions
        // The card clips its content, so the actions keep to its corner.
        x: cell.mirrored ? 0 : parent.width - width
        y: 0
        fileName: cell.fileName
        selectionMode: cell.selectionMode
        selected: cell.selected
        listRow: false
        onSaveRequested: cell.saveRequested()
        onShareRequested: cell.shareRequested()
        onDeleteRequested: cell.deleteRequested()
        onToggleRequested: cell.toggleRequested()
        onMenuOpened: cell.menuOpened()
    }
}
