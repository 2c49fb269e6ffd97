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
        // Delegates for the files shown, not for every file selected.
        model: LeadingRowsModel {
            source: root.model
            limit: root.shown
        }

        // The model's roles land on this holder: a role named like one of the row's
        // own properties would hide it from the row's own bindings.
        Item {
            id: entry
            required property int index
            required property string name
            required property string path
            required property bool isImage
            required property string subtitle

            visible: entry.index < root.shown
            width: root.width
            // One pixel apart.
            height: visible ? 72 + 1 : 0

            ListTile {
                width: parent.width
                height: 72
                leftPadding: 16
                rightPadding: 4
                text: entry.name
                subtitle: entry.subtitle
                titleLines: 2
                subtitleLines: 2
                subtitleStyle: Theme.bodySmall
                subtitleColor: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.5)
                onClicked: root.model.open(entry.path)

                leadingItem: FileThumbnail {
                    size: 40
                    path: entry.path
                    isImage: entry.isImage
                    showPreview: root.model.filePreviews
                }

                trailing: IconButton {
                    glyph: Glyph.clear
                    toolTip: Texts.removeLabel
                    onClicked: root.model.remove(entry.path)
                }
            }
        }
    }
}
