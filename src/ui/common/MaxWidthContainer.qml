import QtQuick

// A scrolling page whose column of content is centred and at most maxWidth wide.
Flickable {
    id: root

    property real maxWidth: 540
    property real padding: 16
    property alias spacing: column.spacing
    default property alias content: column.data

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 2 * root.padding)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: column
        x: (root.width - width) / 2
        y: root.padding
        width: Math.min(root.maxWidth, root.width) - 2 * root.padding
        spacing: 8
    }
}
