import QtQuick
import Pelmora.Ui

// One row of a ReorderableItemList: its content, then the drag handle. A press on the
// handle lifts the row at once (no long press); the rest of the row never drags.
Item {
    id: row

    required property int index
    // What the owner knows the row's record by; a drop names it.
    property string key
    // The list's drag; without one the row stands still.
    property ReorderDrag drag: null
    // The shape of the lifted row.
    property real radius: 0
    default property alias content: body.data
    readonly property bool dragged: row.drag !== null && row.drag.from === row.index
    // How far this row steps aside for the dragged one.
    readonly property real shift: {
        if (row.drag === null || !row.drag.active || row.dragged) return 0
        if (row.drag.from < row.drag.to && row.index > row.drag.from && row.index <= row.drag.to)
            return -row.drag.rowHeight
        if (row.drag.to < row.drag.from && row.index >= row.drag.to && row.index < row.drag.from)
            return row.drag.rowHeight
        return 0
    }

    height: body.childrenRect.height
    z: row.dragged ? 10 : 0

    Item {
        id: lifted
        width: row.width
        height: row.height
        y: row.dragged ? row.drag.offset : row.shift

        Behavior on y {
            enabled: row.drag !== null && row.drag.active && !row.dragged
            NumberAnimation { duration: Theme.duration(200); easing.type: Easing.InOutQuad }
        }

        // The lifted row: a surface in the secondary container colour with its shadow.
        Item {
            anchors.fill: parent
            visible: surface.elevation > 0

            ElevationShadow {
                anchors.fill: parent
                anchors.margins: -spread
                elevation: surface.elevation
                radius: surface.radius
                color: Theme.secondaryContainer
            }
            Rectangle {
                id: surface
                property real elevation: row.dragged ? 6 : 0
                anchors.fill: parent
                radius: row.radius
                color: Theme.secondaryContainer

                Behavior on elevation {
                    NumberAnimation {
                        duration: Theme.duration(200)
                        easing.type: Easing.Bezier
                        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
                    }
                }
            }
        }

        Item {
            id: body
            anchors.left: parent.left
            anchors.right: handle.left
        }

        MouseArea {
            id: handle
            objectName: "dragHandle"
            property real pressY: 0
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            cursorShape: Qt.OpenHandCursor
            enabled: row.drag !== null
            preventStealing: true
            onPressed: (mouse) => {
                handle.pressY = handle.mapToItem(null, mouse.x, mouse.y).y
                row.drag.begin(row.index, row.height, row.key)
            }
            onPositionChanged: (mouse) => row.drag.move(handle.mapToItem(null, mouse.x, mouse.y).y - handle.pressY)
            onReleased: row.drag.end(true)
            onCanceled: row.drag.end(false)

            GlyphLabel {
                anchors.centerIn: parent
                glyph: Glyph.dragHandle
                size: 28
                color: Theme.onSurfaceVariant
            }
        }
    }
}
