import QtQuick
import Pelmora.Ui

// Shown while files are dragged over the window: where to let them go.
Rectangle {
    id: overlay

    color: Theme.surface

    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: 30

        GlyphLabel {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: Glyph.download
            size: 128
        }

        PlainLabel {
            width: parent.width
            text: Texts.dropFilesHint
            font: Theme.titleLarge.font
            lineHeight: Theme.titleLarge.lineHeight
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: Texts.dropFilesHint
        }
    }
}
