import QtQuick
import Pelmora.Ui

// One message at the bottom of the page, full width: a glyph, the text (wrapping),
// an optional action and an optional close button. The host shows one at a time and
// hides it when its time is up.
Rectangle {
    id: bar

    property string text
    property string glyph: Glyph.info
    property color textColor: Theme.inverseOnSurface
    property color glyphColor: Theme.inverseOnSurface
    property string actionLabel
    property bool showCloseIcon: false
    signal actionTriggered()
    signal closeClicked()

    color: Theme.inverseSurface
    implicitWidth: 480
    implicitHeight: Math.max(48, message.implicitHeight + 16, action.visible ? action.implicitHeight + 8 : 0)

    GlyphLabel {
        id: icon
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        glyph: bar.glyph
        color: bar.glyphColor
    }

    PlainLabel {
        id: message
        anchors.left: icon.right
        anchors.leftMargin: 10
        anchors.right: action.visible ? action.left : closeButton.visible ? closeButton.left : parent.right
        anchors.rightMargin: action.visible || closeButton.visible ? 8 : 16
        anchors.verticalCenter: parent.verticalCenter
        text: bar.text
        color: bar.textColor
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        // A notice is for those who cannot see it too.
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    AppButton {
        id: action
        anchors.right: closeButton.visible ? closeButton.left : parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.actionLabel.length > 0
        filled: false
        containerColor: Theme.inversePrimary
        text: bar.actionLabel
        onClicked: bar.actionTriggered()
    }

    IconButton {
        id: closeButton
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.showCloseIcon
        glyph: Glyph.close
        toolTip: Texts.close
        iconColor: bar.textColor
        onClicked: bar.closeClicked()
    }
}
