import QtQuick
import Pelmora.Ui

// One row of a ReorderableItemList: its content, then the drag handle. A press on the
// handle lifts the row at once (no long press); the rest of the row never drags.
Item {
    id: row

    required property int index
    // The list it belongs to; without one the row stands still.
    property ReorderableItemList list: null
    default property alias content: body.data
    readonly property bool dragged: row.list !== null && row.list.dragFrom === row.index

    width: row.list !== null ? row.list.width - row.list.leftMargin - row.list.rightMargin : implicitWidth
    height: body.childrenRect.height
    z: row.dragged ? 10 : 0

    Item {
        id: lifted
        width: row.width
        height: row.height
        y: row.list === null ? 0 : row.dragged ? row.list.dragOffset : row.list.shiftOf(row.index)

        Behavior on y {
            enabled: row.list !== null && row.list.dragging && !row.dragged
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
                radius: row.list !== null ? row.list.rowRadius : 0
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
            enabled: row.list !== null
            preventStealing: true
            onPressed: (mouse) => {
                handle.pressY = handle.mapToItem(row.list, mouse.x, mouse.y).y
                row.list.beginDrag(row.index, row.height)
            }
            onPositionChanged: (mouse) => row.list.moveDrag(handle.mapToItem(row.list, mouse.x, mouse.y).y - handle.pressY)
            onReleased: row.list.endDrag(true)
            onCanceled: row.list.endDrag(false)

            GlyphLabel {
                anchors.centerIn: parent
                glyph: Glyph.dragHandle
                size: 28
                color: Theme.onSurfaceVariant
            }
        }
    }
}
