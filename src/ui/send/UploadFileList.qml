pragma ComponentBehavior: Bound
import QtQuick
import Pelmora.Ui

// The expanded selection as rows, the first `shown` files in selection order; a tap
// opens a file, its button removes it (by path, so a stale row cannot remove another).
Column {
    id: root

    required property SelectedFilesModel model
    property int shown: 0

    Repeater {
        model: root.model

        ListTile {
            id: row
            required property int index
            required property string name
            required property string path
            required property bool isImage
            required property string subtitle

            visible: row.index < root.shown
            width: root.width
            height: visible ? 72 + 1 : 0
            bottomInset: 1
            leftPadding: 16
            rightPadding: 4
            text: row.name
            subtitle: row.subtitle
            onClicked: root.model.open(row.path)

            leadingItem: FileThumbnail {
                size: 40
                path: row.path
                isImage: row.isImage
                showPreview: root.model.filePreviews
            }

            trailing: IconButton {
                glyph: Glyph.clear
                toolTip: Texts.removeLabel
                onClicked: root.model.remove(row.path)
            }
        }
    }
}
