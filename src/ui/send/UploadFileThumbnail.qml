import QtQuick
import Pelmora.Ui

// One file in the collapsed strip, its name as tool tip.
Item {
    id: root

    property string fileName
    property string filePath
    property bool image: false
    property bool showPreview: true

    implicitWidth: 32
    implicitHeight: 32

    FileThumbnail {
        anchors.fill: parent
        size: 32
        path: root.filePath
        isImage: root.image
        showPreview: root.showPreview
    }

    HoverHandler { id: hover }
    AppToolTip {
        text: root.fileName
        visible: hover.hovered
    }
}
