import QtQuick
import Pelmora.Ui

// A settings dialog's text field with its hint glyph at the end and, under it, the
// error that keeps the dialog open.
Column {
    id: root

    property alias text: input.text
    property string label
    property string hint
    property string error
    property alias inputMethodHints: input.inputMethodHints
    property alias fieldEnabled: input.enabled
    property alias field: input
    signal edited(string text)
    signal accepted()

    spacing: 4

    Item {
        width: parent.width
        height: input.height

        AppTextField {
            id: input
            anchors.left: parent.left
            anchors.right: hintGlyph.left
            anchors.rightMargin: 4
            label: root.label
            onTextEdited: root.edited(input.text)
            onAccepted: root.accepted()
        }

        SettingsHintText {
            id: hintGlyph
            anchors.right: parent.right
            anchors.verticalCenter: input.verticalCenter
            text: root.hint
        }
    }

    PlainLabel {
        width: parent.width
        visible: root.error.length > 0
        text: root.error
        color: Theme.error
        font: Theme.bodySmall.font
        lineHeight: Theme.bodySmall.lineHeight
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.error
    }
}
