import QtQuick
import Pelmora.Ui

// The password or PIN a locked receiver asks for: Confirm or Enter closes with the text
// exactly as typed (possibly empty), Cancel and a tap beside it without a result. A PIN
// takes digits only.
AppDialog {
    id: dialog

    property string message
    property bool isError: false
    property bool numeric: false
    property bool passwordVisible: false

    function submit(): void {
        dialog.closeRequested(field.text)
    }

    title: Texts.password

    cancelable: true
    confirmable: true
    onCancelled: dialog.closeRequested(undefined)
    onConfirmed: dialog.submit()

    Column {
        width: parent.width
        spacing: 12

        AppTextField {
            id: field
            objectName: "passwordField"
            width: parent.width
            label: Texts.password
            focus: true
            // The eye button's room.
            endRoom: 36
            echoMode: dialog.passwordVisible ? TextInput.Normal : TextInput.Password
            inputMethodHints: dialog.numeric ? Qt.ImhDigitsOnly : Qt.ImhSensitiveData
            // A PIN takes digits only: anything else typed or pasted is taken out at once.
            onTextEdited: {
                if (dialog.numeric && SendTexts.digitsOnly(field.text) !== field.text) {
                    field.text = SendTexts.digitsOnly(field.text)
                }
            }
            Component.onCompleted: field.forceActiveFocus()
            onAccepted: dialog.submit()

            IconButton {
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                glyph: dialog.passwordVisible ? Glyph.hidden : Glyph.visible
                toolTip: dialog.passwordVisible ? Texts.hide : Texts.showLabel
                onClicked: dialog.passwordVisible = !dialog.passwordVisible
            }
        }

        PlainLabel {
            width: parent.width
            visible: dialog.message.length > 0
            text: dialog.message
            color: dialog.isError ? Theme.error : Theme.onSurfaceVariant
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
