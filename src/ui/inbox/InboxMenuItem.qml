import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// A row of an inbox menu, 48 px high: an optional glyph at 24 px and the text, 12 px
// apart, both in `tint` when one is given.
T.MenuItem {
    id: entry

    property string glyph
    property color tint: Theme.onSurface
    readonly property color contentColor: entry.enabled ? entry.tint
        : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)

    implicitWidth: 200
    implicitHeight: 48
    leftPadding: 12
    rightPadding: 12
    Accessible.name: entry.text
    Accessible.onPressAction: entry.triggered()

    contentItem: Row {
        spacing: 12

        GlyphLabel {
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.glyph.length > 0
            glyph: entry.glyph
            color: entry.contentColor
        }
        PlainLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            color: entry.contentColor
            font: Theme.bodyLarge.font
            lineHeight: Theme.bodyLarge.lineHeight
        }
    }

    background: Rectangle {
        color: Theme.onSurface
        opacity: entry.down ? 0.12 : entry.hovered ? 0.08 : 0
    }
}
