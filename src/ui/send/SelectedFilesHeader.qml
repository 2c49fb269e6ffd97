import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The selected files' summary row: a tap anywhere expands or collapses the card; while
// expanded, a button switches between list and grid.
Item {
    id: header

    property string summary
    property bool expanded: false
    property bool gridView: false
    signal toggleExpanded()
    signal toggleGridView()

    implicitWidth: 400
    implicitHeight: 56 + 8

    T.AbstractButton {
        id: row
        anchors.fill: parent
        text: header.expanded ? Texts.showLess : Texts.showMore
        Accessible.role: Accessible.Button
        Accessible.name: row.text
        // Qt 6.4's templates ignore a press from the accessibility bus.
        Accessible.onPressAction: row.clicked()
        onClicked: header.toggleExpanded()
        contentItem: null
        background: Rectangle {
            color: Theme.onSurface
            opacity: row.down ? 0.08 : row.hovered ? 0.04 : 0
        }
    }

    GlyphLabel {
        id: chevron
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        glyph: header.expanded ? Glyph.expandLess : Glyph.expandMore
        color: Theme.onSurfaceVariant

        HoverHandler { id: chevronHover }
        AppToolTip {
            text: row.text
            visible: chevronHover.hovered
        }
    }

    PlainLabel {
        anchors.left: chevron.right
        anchors.right: viewSwitch.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: header.summary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    IconButton {
        id: viewSwitch
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        opacity: header.expanded ? 1 : 0
        enabled: header.expanded
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.duration(350) } }
        glyph: header.gridView ? Glyph.listView : Glyph.gridView
        mirrorGlyph: header.gridView
        toolTip: header.gridView ? Texts.listView : Texts.gridViewLabel
        onClicked: header.toggleGridView()
    }
}
