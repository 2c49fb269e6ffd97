import QtQuick
import Pelmora.Ui

// A vertical list whose rows (ReorderableRow delegates) move by their drag handle only.
// While a row is dragged the others make room for it; on the drop the owner hears the
// row's old index and its final one, once.
ListView {
    id: list

    // The shape of the lifted row.
    property real rowRadius: 0
    // The row being dragged, where it would land, and how far it has been moved.
    property int dragFrom: -1
    property int dragTo: -1
    property real dragOffset: 0
    property real dragRowHeight: 0
    readonly property bool dragging: list.dragFrom >= 0

    signal reorder(int from, int to)

    function beginDrag(index: int, rowHeight: real): void {
        list.dragRowHeight = rowHeight
        list.dragOffset = 0
        list.dragTo = index
        list.dragFrom = index
    }

    function moveDrag(offset: real): void {
        if (!list.dragging) return
        list.dragOffset = offset
        const steps = list.dragRowHeight > 0 ? Math.round(offset / list.dragRowHeight) : 0
        list.dragTo = Math.max(0, Math.min(list.count - 1, list.dragFrom + steps))
    }

    // The visual state is reset first, so the rows stand where the model puts them.
    function endDrag(drop: bool): void {
        if (!list.dragging) return
        const from = list.dragFrom
        const to = list.dragTo
        list.dragFrom = -1
        list.dragTo = -1
        list.dragOffset = 0
        if (drop && from !== to) list.reorder(from, to)
    }

    // How far the row at `index` steps aside for the dragged one.
    function shiftOf(index: int): real {
        if (!list.dragging || index === list.dragFrom) return 0
        if (list.dragFrom < list.dragTo && index > list.dragFrom && index <= list.dragTo) return -list.dragRowHeight
        if (list.dragTo < list.dragFrom && index >= list.dragTo && index < list.dragFrom) return list.dragRowHeight
        return 0
    }

    clip: true
    interactive: !list.dragging
    boundsBehavior: Flickable.StopAtBounds
    // Rows only move on a drop, where the model moves them at once.
    moveDisplaced: null
}
