pragma ComponentBehavior: Bound
import QtQuick
import Pelmora.Ui

// The expanded selection as square cells, the first `shown` files in reading order;
// a tap opens a file, the corner button removes it (by path).
Item {
    id: root

    required property SelectedFilesModel model
    property int shown: 0
    readonly property real innerWidth: Math.max(0, root.width - 16)
    readonly property int columns: root.model.gridColumns(root.innerWidth)
    readonly property real cell: root.columns > 0 ? root.innerWidth / root.columns : 124

    implicitHeight: 8 + Math.ceil(root.shown / Math.max(1, root.columns)) * root.cell

    Flow {
        x: 8
        y: 8
        width: root.innerWidth

        Repeater {
            // Delegates for the files shown, not for every file selected.
            model: LeadingRowsModel {
                source: root.model
                limit: root.shown
            }

            Item {
                id: cell
                required property int index
                required property string name
                required property string path
                required property bool isImage
                required property string sizeText

                visible: cell.index < root.shown
                // Not clipped: the card's shadow reaches past the cell, and a cut shadow
                // draws square corners round the card.
                width: root.cell
                height: root.cell

                FileCard {
                    anchors.fill: parent
                    text: cell.name
                    onClicked: root.model.open(cell.path)

                    FileGridCell {
                        anchors.fill: parent
                        name: cell.name
                        path: cell.path
                        isImage: cell.isImage
                        sizeText: cell.sizeText
                        showPreview: root.model.filePreviews
                    }
                }

                // At the top-right corner in either reading direction: placed by x,
                // which right-to-left layouts leave alone, unlike anchors.
                IconButton {
                    id: removeButton
                    x: cell.width - removeButton.width
                    y: 0
                    width: 24
                    height: 24
                    padding: 0
                    glyph: ""
                    toolTip: Texts.removeLabel
                    onClicked: root.model.remove(cell.path)

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: Theme.secondary

                        GlyphLabel {
                            anchors.centerIn: parent
                            size: 20
                            glyph: Glyph.close
                            color: Theme.onSecondary
                        }
                    }
                }
            }
        }
    }
}
