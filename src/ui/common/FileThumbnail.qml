import QtQuick
import Pelmora.Ui

// A file as a square: its picture when previews are on and it is an image, else a
// badge with its extension.
Item {
    id: root

    property string path
    property bool isImage: false
    property bool showPreview: true
    property color backgroundColor: Theme.tinted(Theme.surface, 3)
    property string version
    property real size: 40
    // Off while its view is taken up for another file: no fade from the old picture.
    property bool animated: true
    readonly property bool picture: root.showPreview && root.isImage && root.path.length > 0

    implicitWidth: root.size
    implicitHeight: root.size

    // Under the picture once it is decoded, not under the empty box before.
    ElevationShadow {
        anchors.fill: parent
        anchors.margins: -spread
        visible: root.picture
        opacity: image.pictureOpacity
        elevation: 3
        radius: 0
        color: Theme.shadow
    }

    Rectangle {
        anchors.fill: parent
        visible: root.picture
        color: root.backgroundColor

        FileImage {
            id: image
            anchors.fill: parent
            // Nothing is read while no picture is shown.
            path: root.picture ? root.path : ""
            version: root.version
            animated: root.animated
            decodeWidth: FileViews.cacheWidth(Math.max(root.size, 128), Screen.devicePixelRatio)
        }
    }

    AppCard {
        anchors.fill: parent
        visible: !root.picture
        padding: 5
        radius: 5
        elevation: 3
        color: root.backgroundColor
        borderColor: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, Theme.dark ? 0.22 : 0.14)

        PlainLabel {
            anchors.fill: parent
            text: FileViews.extensionLabel(root.path)
            color: Theme.primary
            font: Qt.font({ family: Theme.titleLarge.font.family, pixelSize: 20, weight: Font.Bold })
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 1
            horizontalAlignment: Text.AlignHCenter
            lineHeightMode: Text.ProportionalHeight
            lineHeight: 1
        }
    }
}
