import QtQuick
import Pelmora.Ui

// A thumbnail of a local image decoded off the event loop at `decodeWidth` physical
// pixels, faded in once decoded; the broken-image icon when it cannot be. While not
// `animated` (its view is being taken up for another file) the old picture goes at once.
Item {
    id: root

    property string path
    property string version
    property int decodeWidth: 128
    property int fillMode: Image.PreserveAspectCrop
    property bool animated: true
    readonly property bool failed: image.status === Image.Error
    // The decoded picture's own fade-in, for what is drawn with it.
    readonly property real pictureOpacity: image.opacity

    Image {
        id: image
        anchors.fill: parent
        asynchronous: true
        cache: false
        fillMode: root.fillMode
        smooth: true
        sourceSize.width: root.decodeWidth
        source: root.path.length > 0 ? FileViews.thumbnailSource(root.path, root.version) : ""
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity {
            enabled: root.animated
            NumberAnimation { duration: Theme.duration(350) }
        }
    }

    BrokenImageIcon {
        anchors.fill: parent
        visible: root.failed
    }
}
