import QtQuick
import Pelmora.Ui

// The yes/no question: Cancel closes with false, Confirm with true, a tap beside it
// without a result.
AppDialog {
    id: dialog

    property string message

    PlainLabel {
        width: parent.width
        text: dialog.message
        color: Theme.onSurfaceVariant
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }

    actions: [
        AppButton {
            filled: false
            text: Texts.cancelLabel
            onClicked: dialog.closeRequested(false)
        },
        AppButton {
            text: Texts.confirmLabel
            onClicked: dialog.closeRequested(true)
        }
    ]
}
