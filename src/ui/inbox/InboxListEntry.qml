import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// A received file as a list row: its thumbnail, name and subtitle, the unread dot at
// the start edge and the entry's actions at the end. A selected row takes the primary
// colour faintly; in the comfortable layout the row has round corners. A list may put
// the row aside and take it up for another entry (`putAside`, `takeUp`): meanwhile it
// changes without animating, and its menu closes.
T.ItemDelegate {
    id: row

    property string fileName
    property string subtitle
    property string path
    property string version
    property bool isImage: false
    property bool unread: false
    property bool selected: false
    property bool selectionMode: false
    property bool comfortable: true
    property bool filePreviews: true
    property bool animated: true
    readonly property real shapeRadius: row.comfortable ? 16 : 0
    signal longPressed()
    signal saveRequested()
    signal shareRequested()
    signal deleteRequested()
    signal toggleRequested()

    function putAside(): void {
        row.animated = false
        actions.closeMenu()
    }
    function takeUp(): void { row.animated = true }

    implicitWidth: 500
    implicitHeight: Math.max(56 + Theme.densityOffset, texts.implicitHeight + 16) + 1
    padding: 0
    text: row.fileName
    Accessible.name: row.fileName
    Accessible.description: row.subtitle
    Accessible.selectable: row.selectionMode
    Accessible.selected: row.selected
    // Qt 6.4's templates ignore a press from the accessibility bus.
    Accessible.onPressAction: row.clicked()
    onPressAndHold: row.longPressed()

    background: Rectangle {
        anchors.fill: parent
        anchors.bottomMargin: 1
        radius: row.shapeRadius
        color: row.selected
            ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, Theme.dark ? 0.24 : 0.16)
            : "transparent"
        Behavior on color {
            enabled: row.animated
            ColorAnimation { duration: Theme.duration(200) }
        }

        Rectangle {
            anchors.fill: parent
            radius: row.shapeRadius
            color: Theme.onSurface
            opacity: row.down ? 0.12 : row.hovered || row.visualFocus ? 0.08 : 0
        }
    }

    UnreadDot {
        anchors.left: parent.left
        anchors.leftMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -0.5
        unread: row.unread
        animated: row.animated
    }

    FileThumbnail {
        id: thumbnail
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -0.5
        size: 40
        path: row.path
        isImage: row.isImage
        showPreview: row.filePreviews
        version: row.version
        animated: row.animated
        backgroundColor: row.selected ? Theme.tinted(Theme.surface, 3) : Theme.tinted(Theme.surface, 5)
    }

    Column {
        id: texts
        anchors.left: thumbnail.right
        anchors.leftMargin: 16
        anchors.right: actions.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -0.5

        PlainLabel {
            width: parent.width
            text: row.fileName
            font: Theme.bodyLarge.font
            lineHeight: Theme.bodyLarge.lineHeight
            maximumLineCount: 2
            elide: Text.ElideRight
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
        PlainLabel {
            width: parent.width
            // A sender's Latin name first would otherwise set the line left to right.
            text: ViewHelpers.inLayoutDirection(row.subtitle, row.LayoutMirroring.enabled)
            color: Qt.rgba(Theme.onSurfaceVariant.r, Theme.onSurfaceVariant.g, Theme.onSurfaceVariant.b, 0.5)
            maximumLineCount: 2
            elide: Text.ElideRight
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
    }

    InboxEntryActions {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -0.5
        fileName: row.fileName
        selectionMode: row.selectionMode
        selected: row.selected
        listRow: true
        onSaveRequested: row.saveRequested()
        onShareRequested: row.shareRequested()
        onDeleteRequested: row.deleteRequested()
        onToggleRequested: row.toggleRequested()
    }
}
