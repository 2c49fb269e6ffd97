import QtQuick
import Pelmora.Ui

// Text from a peer (a name, a model) on its one line (or `maximumLineCount`), ending in
// an ellipsis at the label's width. Nothing of it is drawn outside the label's line box
// and half a font size above and below it: room for the marks and descenders of real
// names, while a stack of marks beyond it is cut. Laid out as one line of its style.
Item {
    id: root

    property alias text: label.text
    property alias font: label.font
    property alias color: label.color
    property alias lineHeight: label.lineHeight
    property alias horizontalAlignment: label.horizontalAlignment
    property alias elide: label.elide
    property alias wrapMode: label.wrapMode
    property alias maximumLineCount: label.maximumLineCount
    readonly property real room: Math.ceil(label.font.pixelSize / 2)

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Item {
        objectName: "peerTextBox"
        y: -root.room
        width: root.width
        height: root.height + 2 * root.room
        clip: true

        PlainLabel {
            id: label
            y: root.room
            width: root.width
            height: root.height
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
