pragma ComponentBehavior: Bound
import QtQuick
import Pelmora.Ui

// The inbox tab: the header row with the device chips, the running receive session's
// card, and the received files as a list or a grid, with the selection bar floating
// over the bottom while files are being selected. The header lies in the views' own
// content above their first entry, so it scrolls with them.
// Entry views are reused as the views scroll rather than made anew for each entry. A
// view put aside is hidden, which ends a press, hover or focus on it, and its menu
// closes, so nothing begun on one entry lands on the next it shows.
Item {
    id: tab

    required property InboxModel model
    readonly property InboxSelection selection: tab.model.selection
    readonly property bool grid: tab.model.gridView
    readonly property bool comfortable: !tab.ResponsiveLayout.narrow || tab.width >= 500
    readonly property pageSpacing spacing: ViewHelpers.pageSpacing(tab.width)
    readonly property real insetLeft: tab.comfortable ? tab.spacing.left : 16
    readonly property real insetRight: tab.comfortable ? tab.spacing.right : 16
    readonly property real bottomPadding: tab.selection.active ? 88
        : !tab.ResponsiveLayout.narrow ? 16 : tab.grid ? 4 : 0
    // Entries just beyond sight are made ahead for scrolling, except while files
    // arrive: each arrival pushes them away before they are ever seen.
    readonly property int cacheBuffer: tab.model.receiveCard.present ? 0 : 320

    Component.onCompleted: tab.model.mounted = true
    Component.onDestruction: if (tab.model) tab.model.mounted = false

    ListView {
        id: list
        anchors.fill: parent
        visible: !tab.grid
        // Only the shown view builds entries.
        model: tab.grid ? null : tab.model.entries
        reuseItems: true
        cacheBuffer: tab.cacheBuffer
        // No current entry: its highlight would glide after the entry on every arrival,
        // a frame at a time.
        currentIndex: -1
        highlightFollowsCurrentItem: false
        boundsBehavior: Flickable.StopAtBounds
        topMargin: header.height
        bottomMargin: tab.bottomPadding
        // At the top, the header stays in full view while it grows or shrinks.
        property real shownMargin: 0
        onTopMarginChanged: {
            if (list.contentY <= -list.shownMargin + 0.5) list.contentY = -list.topMargin
            list.shownMargin = list.topMargin
        }

        delegate: InboxListEntry {
            id: row
            required property string entryId
            required path
            required subtitle
            required isImage
            required unread
            required selected
            required fileName

            x: tab.comfortable ? tab.spacing.left : 0
            width: tab.comfortable ? tab.spacing.contentWidth : list.width
            version: row.entryId
            comfortable: tab.comfortable
            filePreviews: tab.model.filePreviews
            selectionMode: tab.selection.active
            onClicked: tab.model.openEntry(row.entryId)
            onLongPressed: tab.model.longPressEntry(row.entryId)
            onToggleRequested: tab.model.openEntry(row.entryId)
            onSaveRequested: tab.model.saveEntry(row.entryId)
            onShareRequested: tab.model.shareEntry(row.entryId)
            onDeleteRequested: tab.model.deleteEntry(row.entryId)
            opacity: rowDrag.dragging ? 0.5 : 1
            Behavior on opacity {
                enabled: row.animated
                NumberAnimation { duration: Theme.duration(250) }
            }
            ListView.onPooled: {
                row.putAside()
                row.visible = false
            }
            ListView.onReused: {
                row.visible = true
                row.takeUp()
            }

            InboxEntryDrag {
                id: rowDrag
                anchors.fill: parent
                model: tab.model
                entryId: row.entryId
            }
        }
    }

    // The grid: rows of cells in a list, which takes up a row scrolled or pushed out of
    // sight for another (Qt 6.4's grid view makes each cell anew). A file arriving at the
    // front moves every entry a cell along: a cell then shows another entry at once, and
    // a menu open on it keeps acting on the entry it was opened for.
    InboxGridRows {
        id: gridRows
        entries: tab.grid ? tab.model.entries : null
        columns: tab.model.gridColumns(grid.width)
    }

    ListView {
        id: grid
        readonly property real side: 10
        readonly property real cellSize: tab.model.gridCellSize(grid.width)
        anchors.fill: parent
        visible: tab.grid
        // Not before the grid has a width: rows of no height would all fit in view, and
        // every row of a long history would be made at once.
        model: tab.grid && grid.cellSize > 0 ? gridRows : null
        reuseItems: true
        cacheBuffer: tab.cacheBuffer
        currentIndex: -1
        highlightFollowsCurrentItem: false
        boundsBehavior: Flickable.StopAtBounds
        leftMargin: grid.side
        rightMargin: grid.side
        topMargin: header.height
        bottomMargin: tab.bottomPadding
        property real shownMargin: 0
        onTopMarginChanged: {
            if (grid.contentY <= -grid.shownMargin + 0.5) grid.contentY = -grid.topMargin
            grid.shownMargin = grid.topMargin
        }

        delegate: Item {
            id: gridRow
            required property int first
            required property int revision
            readonly property bool mirrored: gridRow.LayoutMirroring.enabled
            // Put aside while the list holds the row for another.
            property bool shelved: false

            width: grid.width - grid.leftMargin - grid.rightMargin
            height: grid.cellSize
            ListView.onPooled: {
                gridRow.shelved = true
                gridRow.visible = false
            }
            ListView.onReused: {
                gridRow.visible = true
                gridRow.shelved = false
            }

            Repeater {
                model: gridRows.columns

                InboxGridSlot {
                    required property int index
                    // Placed as the grid view placed its cells, from the start edge.
                    x: gridRow.mirrored ? gridRow.width - (index + 1) * grid.cellSize : index * grid.cellSize
                    width: grid.cellSize
                    height: grid.cellSize
                    entry: gridRows.cell(gridRow.first + index, gridRow.revision)
                    shelved: gridRow.shelved
                    inbox: tab.model
                }
            }
        }
    }

    // One header, in the shown view's content above its first entry: it scrolls with the
    // entries, and a hidden view has no card of its own to keep up with the progress.
    InboxPageHeader {
        id: header
        parent: tab.grid ? grid.contentItem : list.contentItem
        // In the grid it spans the page, over the grid's side padding.
        x: tab.grid ? -grid.side : 0
        y: -header.height
        width: tab.width
        model: tab.model
        viewHeight: tab.height
        insetLeft: tab.insetLeft
        insetRight: tab.insetRight
    }

    InboxSelectionBar {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(500, tab.width - 32)
        shown: tab.selection.active
        selectedCount: tab.selection.shownSelectedCount
        totalCount: tab.selection.shownTotalCount
        actionsEnabled: tab.selection.selectedCount > 0
        onCloseRequested: tab.selection.exit()
        onSelectAllRequested: tab.selection.selectAll()
        onInvertRequested: tab.selection.invert()
        onSaveRequested: tab.model.saveSelected()
        onShareRequested: tab.model.shareSelected()
        onDeleteRequested: tab.model.deleteSelected()
    }
}
