import QtQuick
import Pelmora.Ui

// The inbox lock: the switch, the password field with its show and clear buttons, and
// what the lock means. Confirm is off while the lock is on and there is no password.
AppDialog {
    id: dialog

    required property PasswordSectionModel model
    property bool passwordShown: false

    function save() {
        if (dialog.model.save()) dialog.closeRequested(true)
    }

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

        Item {
            width: parent.width
            height: field.height

            AppTextField {
                id: field
                objectName: "passwordField"
                anchors.left: parent.left
                anchors.right: buttons.left
                anchors.rightMargin: 4
                enabled: dialog.model.lockEnabled
                echoMode: dialog.passwordShown ? TextInput.Normal : TextInput.Password
                label: dialog.model.keepsStored ? Texts.maskedPassword : Texts.enterPassword
                text: dialog.model.text
                onTextEdited: dialog.model.text = field.text
                onAccepted: dialog.save()
                Component.onCompleted: field.forceActiveFocus()
            }

            Row {
                id: buttons
                anchors.right: parent.right
                anchors.verticalCenter: field.verticalCenter

                // A typo would otherwise lock the inbox with a password nobody knows.
                IconButton {
                    glyph: dialog.passwordShown ? Glyph.hidden : Glyph.visible
                    toolTip: dialog.passwordShown ? Texts.hide : Texts.showLabel
                    enabled: dialog.model.lockEnabled
                    onClicked: dialog.passwordShown = !dialog.passwordShown
                }
                IconButton {
                    visible: dialog.model.text.length > 0 || dialog.model.keepsStored
                    glyph: Glyph.clear
                    toolTip: Texts.clearLabel
                    enabled: dialog.model.lockEnabled
                    onClicked: {
                        field.clear()
                        dialog.model.clear()
                    }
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

    actions: [
        AppButton {
            filled: false
            text: Texts.cancelLabel
            onClicked: dialog.closeRequested(undefined)
        },
        AppButton {
            objectName: "passwordConfirm"
            text: Texts.confirmLabel
            enabled: dialog.model.canSave
            onClicked: dialog.save()
        }
    ]
}
