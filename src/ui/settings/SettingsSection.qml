import QtQuick
import Pelmora.Ui

// A card of settings rows under a title, outlined in the primary colour.
Item {
    id: section

    property string title
    default property alias rows: rowColumn.data

    implicitHeight: card.height + 8

    Rectangle {
        id: card
        width: parent.width
        height: column.implicitHeight
        radius: 16
        color: Theme.surface
        border.width: 1
        border.color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, Theme.dark ? 0.3 : 0.4)

        ElevationShadow {
            z: -1
            anchors.fill: parent
            anchors.margins: -spread
            elevation: 4
            radius: card.radius
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.87 : 0.26)
        }

        Column {
            id: column
            width: parent.width
            topPadding: 16
            bottomPadding: 8

            PlainLabel {
                x: 16
                width: parent.width - 32
                bottomPadding: 4
                text: section.title
                font: Theme.titleMedium.font
                lineHeight: Theme.titleMedium.lineHeight
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.Heading
                Accessible.name: section.title
            }

            Column {
                id: rowColumn
                width: parent.width
            }
        }
    }
}
