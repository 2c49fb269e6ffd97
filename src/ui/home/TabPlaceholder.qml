import QtQuick
import Pelmora.Ui

// A tab's place until its screen is built: its title in the middle. Standalone (pushed
// as a page of its own on narrow windows) it has a back button.
Item {
    id: tab

    property string title
    property bool standalone: false
    signal closeRequested(var result)

    PlainLabel {
        anchors.centerIn: parent
        text: tab.title
        font: Theme.headlineSmall.font
        lineHeight: Theme.headlineSmall.lineHeight
        Accessible.role: Accessible.StaticText
        Accessible.name: tab.title
    }

    IconButton {
        x: 4
        y: 4
        visible: tab.standalone
        glyph: Glyph.back
        mirrorGlyph: true
        toolTip: Texts.close
        onClicked: tab.closeRequested(undefined)
    }
}
