import QtQuick
import Pelmora.Ui

// The inbox lock: the switch, the password field (always masked) with its clear button, and
// what the lock means. Confirm is off while the lock is on and there is no password.
AppDialog {
    id: dialog

    required property PasswordSectionModel model

    function save() {
        if (dialog.model.save()) dialog.closeRequested(true)
    }

    cancelable: true
    confirmable: true
    confirmEnabled: dialog.model.canSave
    confirmButton.objectName: "passwordConfirm"
    onCancelled: dialog.closeRequested(undefined)
    onConfirmed: dialog.save()

    Column {
        width: parent.width
        spacing: 12

        SettingsSwitchTile {
            width: parent.width
            leftPadding: 0
            rightPadding: 0
            text: Texts.lockInbox
            value: dialog.model.lockEnabled
            onChangeRequested: (value) => dialog.model.lockEnabled = value
        }

        AppTextField {
            id: field
            objectName: "passwordField"
            width: parent.width
            enabled: dialog.model.lockEnabled
            // Never shown in clear: someone beside the screen may read along.
            echoMode: TextInput.Password
            label: dialog.model.keepsStored ? Texts.maskedPassword : Texts.enterPassword
            text: dialog.model.text
            // The clear button's room.
            endRoom: clearButton.visible ? 36 : 0
            onTextEdited: dialog.model.text = field.text
            onAccepted: dialog.save()
            Component.onCompleted: field.forceActiveFocus()

            IconButton {
                id: clearButton
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                visible: dialog.model.text.length > 0 || dialog.model.keepsStored
                glyph: Glyph.clear
                toolTip: Texts.clearLabel
                onClicked: {
                    field.clear()
                    dialog.model.clear()
                }
            }
        }

        PlainLabel {
            width: parent.width
            text: Texts.inboxPasswordHint
            color: Theme.onSurfaceVariant
            opacity: dialog.model.lockEnabled ? 1 : 0.6
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
    }
}
