import QtQuick
import Pelmora.Ui

// One text field under a title. Confirm (or Enter) closes with the text without its
// outer blanks; Cancel or a tap beside the panel closes without a result. Confirm waits
// for a text that is not only blanks, so a blank answer never looks accepted.
AppDialog {
    id: dialog

    property string initialText
    readonly property string trimmedText: field.text.trim()
    readonly property bool canSubmit: dialog.trimmedText.length > 0

    function submit() {
        if (dialog.canSubmit) dialog.closeRequested(dialog.trimmedText)
    }

    cancelable: true
    confirmable: true
    confirmEnabled: dialog.canSubmit
    confirmButton.objectName: "textInputConfirm"
    onCancelled: dialog.closeRequested(undefined)
    onConfirmed: dialog.submit()

    AppTextField {
        id: field
        objectName: "textInputField"
        width: parent.width
        label: dialog.title
        text: dialog.initialText
        focus: true
        Component.onCompleted: field.forceActiveFocus()
        onAccepted: dialog.submit()
    }
}
