pragma ComponentBehavior: Bound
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

    // Each part is made when it is first shown, then kept for the files the view shows
    // next: most files have no picture, and a list makes a row for each file that
    // scrolls or arrives into sight.
    property Item picturePart: null
    property Item badgePart: null
    function makeParts(): void {
        if (root.picture && !root.picturePart) root.picturePart = pictureComponent.createObject(root) as Item
        if (!root.picture && !root.badgePart) root.badgePart = badgeComponent.createObject(root) as Item
    }
    onPictureChanged: root.makeParts()
    Component.onCompleted: root.makeParts()

    Component {
        id: pictureComponent

        Item {
            anchors.fill: parent
            visible: root.picture

            // Under the picture once it is decoded, not under the empty box before.
            ElevationShadow {
                anchors.fill: parent
                anchors.margins: -spread
                opacity: image.pictureOpacity
                elevation: 3
                radius: 0
                color: Theme.shadow
            }

            Rectangle {
                anchors.fill: parent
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
        }
    }

    Component {
        id: badgeComponent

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
}
