import QtQuick
import Pelmora.Ui

// The app bar of a page pushed on its own: a back button and an optional title over
// the screen gradient, which continues the one behind the page.
Item {
    id: bar

    property string title
    // The page's size, so the gradient lines up with the one beneath.
    property size areaSize: Qt.size(width, height)
    signal backClicked()

    implicitHeight: 56

    GradientBackdrop {
        anchors.fill: parent
        areaSize: bar.areaSize
    }

    IconButton {
        id: back
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        glyph: Glyph.back
        mirrorGlyph: true
        toolTip: Texts.close
        onClicked: bar.backClicked()
    }

    PlainLabel {
        anchors.left: back.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.title.length > 0
        text: bar.title
        font: Theme.titleLarge.font
        lineHeight: Theme.titleLarge.lineHeight
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.Heading
        Accessible.name: bar.title
    }
}
