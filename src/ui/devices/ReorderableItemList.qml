import QtQuick
import Pelmora.Ui

// A vertical list whose rows (ReorderableRow delegates sharing its `drag`) move by their
// drag handle only. While a row is dragged the list stands still and the other rows make
// room for it; the drop is the drag's `dropped`, heard once.
ListView {
    id: list

    property ReorderDrag drag: null

    clip: true
    interactive: list.drag === null || !list.drag.active
    boundsBehavior: Flickable.StopAtBounds
    // Rows only move on a drop, where the model moves them at once.
    moveDisplaced: null

    Binding {
        target: list.drag
        when: list.drag !== null
        property: "count"
        value: list.count
    }
}
