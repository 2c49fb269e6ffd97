import QtQuick
import Pelmora.Ui

// A grid cell's content: the size on top, the picture or the extension label in the
// middle, the name below.
Item {
    id: root

    property string name
    property string path
    property bool isImage: false
    property string sizeText
    property color backgroundColor: Theme.tinted(Theme.surface, 3)
    property color textColor: Theme.onSurface
    property bool showPreview: true
    property string version
    // Off while its view is taken up for another file: no fade from the old picture.
    property bool animated: true
    // The inside of its card's corner: the card clips only to a rectangle, so the
    // background, the one part that reaches the edges, rounds itself.
    property real radius: 15
    readonly property bool picture: root.showPreview && root.isImage && root.path.length > 0

    implicitWidth: 124
    implicitHeight: 124

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.backgroundColor
    }

    Column {
        id: texts
        anchors.fill: parent
        anchors.margins: 8

        PlainLabel {
            id: top
            width: parent.width
            text: root.sizeText
            color: root.textColor
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
        }

        Item {
            width: parent.width
            height: Math.max(0, texts.height - top.height - bottom.height)

            // Made only for a picture: most files have none, and a grid makes a cell
            // for each file that scrolls or arrives into sight.
            Loader {
                id: picture
                anchors.fill: parent
                anchors.margins: 8
                active: root.picture
                function load(): void {
                    if (picture.active && picture.item === null) {
                        picture.setSource("FileImage.qml", {
                            path: Qt.binding(() => root.path), version: Qt.binding(() => root.version),
                            animated: Qt.binding(() => root.animated), fillMode: Image.PreserveAspectFit,
                            decodeWidth: Qt.binding(() => FileViews.cacheWidth(200, Screen.devicePixelRatio)) })
                    }
                }
                onActiveChanged: picture.load()
                Component.onCompleted: picture.load()
            }

            PlainLabel {
                anchors.fill: parent
                visible: !root.picture
                text: FileViews.extensionLabel(root.path)
                color: Theme.primary
                font: Qt.font({ family: Theme.titleLarge.font.family,
                                pixelSize: Theme.titleLarge.font.pixelSize,
                                weight: Font.Bold })
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 1
                horizontalAlignment: Text.AlignHCenter
                lineHeightMode: Text.ProportionalHeight
                lineHeight: 1
            }
        }

        PlainLabel {
            id: bottom
            width: parent.width
            text: root.name
            color: root.textColor
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
        }
    }
}
