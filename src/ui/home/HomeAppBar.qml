import QtQuick
import Pelmora.Ui

// The narrow window's top bar: the drawer's menu button, the tab's name, and the
// settings button, which becomes the restart button while the server is down.
Item {
    id: bar

    property string title
    property bool serverError: false
    signal menuClicked()
    signal settingsClicked()
    signal restartClicked()

    implicitHeight: 56

    IconButton {
        id: menuButton
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        glyph: Glyph.menu
        toolTip: Texts.menu
        onClicked: bar.menuClicked()
    }

    PlainLabel {
        anchors.left: menuButton.right
        anchors.leftMargin: 8
        anchors.right: action.left
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        font: Theme.titleLarge.font
        lineHeight: Theme.titleLarge.lineHeight
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
    }

    IconButton {
        id: action
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        glyph: bar.serverError ? Glyph.restart : Glyph.settings
        iconColor: bar.serverError ? Theme.error : Theme.onSurfaceVariant
        toolTip: bar.serverError ? Texts.restartServerLabel : Texts.settings
        onClicked: bar.serverError ? bar.restartClicked() : bar.settingsClicked()
    }
}
