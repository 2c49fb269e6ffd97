import QtQuick
import Pelmora.Ui

// The yes/no question: Cancel closes with false, Confirm with true, a tap beside it
// without a result.
AppDialog {
    id: dialog

    property string message

    cancelable: true
    confirmable: true
    onCancelled: dialog.closeRequested(false)
    onConfirmed: dialog.closeRequested(true)

    PlainLabel {
        width: parent.width
        text: dialog.message
        color: Theme.onSurfaceVariant
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
}
