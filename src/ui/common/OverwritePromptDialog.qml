import QtQuick
import Pelmora.Ui

// Whether files of the same names may be replaced, for an upload the receiver holds
// back or for saving into a folder: Overwrite closes with true, Don't overwrite with
// false (the existing files stay), Cancel and a tap beside it without a result.
// `message` lists the names, one a line, or is the receiver's own text; empty when
// there is none.
AppDialog {
    id: dialog

    property string message
    readonly property bool singleName: dialog.message.length > 0 && dialog.message.indexOf("\n") < 0

    title: dialog.singleName ? Texts.overwriteFile : Texts.overwriteFilesQuestion
    insetHorizontal: 16
    insetVertical: 32

    PlainLabel {
        width: parent.width
        visible: dialog.message.length > 0
        text: dialog.message
        color: Theme.onSurfaceVariant
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }

    actions: [
        AppButton {
            filled: false
            text: Texts.overwriteLabel
            onClicked: dialog.closeRequested(true)
        },
        AppButton {
            filled: false
            text: Texts.dontOverwriteLabel
            onClicked: dialog.closeRequested(false)
        },
        AppButton {
            text: Texts.cancelLabel
            onClicked: dialog.closeRequested(undefined)
        }
    ]
}
