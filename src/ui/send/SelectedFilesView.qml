pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The card of chosen files at the top of the send tab: one large add area while empty;
// otherwise the summary, a strip of thumbnails while collapsed, or the files page by
// page as a list or a grid while expanded, and the add and clear buttons.
Item {
    id: root

    required property SelectedFilesModel model
    readonly property bool empty: root.model.count === 0
    readonly property real borderOpacity: Theme.dark ? 0.45 : 0.55
    readonly property real borderWidth: 2
    readonly property real innerWidth: card.width - 4
    // The model's arithmetic reads state a call does not bind to: name it here.
    readonly property int shown: root.model.count >= 0 && root.model.pageCount > 0
                                 && (root.model.gridView || !root.model.gridView)
                                 ? root.model.shownCount(root.innerWidth - 16) : 0

    implicitWidth: 500
    implicitHeight: card.height + 8 + 12

    // Beside the card, not in it: the card clips its contents, and the shadow lies
    // outside it.
    ElevationShadow {
        anchors.fill: card
        anchors.margins: -spread
        visible: !root.empty
        elevation: 4
        radius: card.radius
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.54 : 0.12)
    }

    Rectangle {
        id: card
        x: 16
        y: 8
        width: root.width - 32
        height: root.empty ? emptyArea.height : filled.implicitHeight + 4
        radius: 16
        color: root.empty ? Theme.tinted(Theme.surface, 1) : Theme.surface
        border.width: root.borderWidth
        border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b,
                              root.borderOpacity)
        clip: true

        // Empty: the height of a collapsed card with files, all of it one add area.
        T.AbstractButton {
            id: emptyArea
            visible: root.empty
            width: parent.width
            height: header.implicitHeight + footer.collapsedHeight + 4
            text: Texts.addFilesLabel
            Accessible.role: Accessible.Button
            Accessible.name: emptyArea.text
            // Qt 6.4's templates ignore a press from the accessibility bus.
            Accessible.onPressAction: emptyArea.clicked()
            onClicked: root.model.addFiles()

            background: Rectangle {
                radius: card.radius - root.borderWidth
                color: Theme.primary
                opacity: emptyArea.down ? 0.12 : emptyArea.hovered ? 0.08 : 0
            }

            contentItem: Item {}

            Row {
                anchors.centerIn: parent
                spacing: 4
                GlyphLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: Glyph.add
                    size: 28
                    color: Theme.primary
                }
                PlainLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.addFilesLabel
                    color: Theme.primary
                    font: Theme.titleMedium.font
                    lineHeight: Theme.titleMedium.lineHeight
                }
            }
        }

        Column {
            id: filled
            x: 2
            y: 2
            width: root.innerWidth
            visible: !root.empty

            SelectedFilesHeader {
                id: header
                width: parent.width
                summary: root.model.summary
                expanded: root.model.expanded
                gridView: root.model.gridView
                onToggleExpanded: root.model.expanded = !root.model.expanded
                onToggleGridView: root.model.toggleGridView()
            }

            // Expanded: the files as a list or a grid, a page at a time.
            Item {
                width: parent.width
                height: root.model.expanded ? (root.model.gridView ? grid.height : list.height) : 0
                clip: true
                Behavior on height { NumberAnimation { duration: Theme.duration(350); easing.type: Easing.InOutCubic } }

                // The list and the grid cross-fade when the choice changes.
                UploadFileList {
                    id: list
                    width: parent.width
                    opacity: root.model.gridView ? 0 : 1
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: Theme.duration(350) } }
                    model: root.model
                    shown: root.shown
                }

                UploadFileGrid {
                    id: grid
                    width: parent.width
                    opacity: root.model.gridView ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: Theme.duration(350) } }
                    model: root.model
                    shown: root.shown
                }
            }

            SelectedFilesFooter {
                id: footer
                width: parent.width
                model: root.model
            }
        }
    }
}
