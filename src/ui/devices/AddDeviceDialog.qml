import QtQuick
import Pelmora.Ui

// Reaching a device by its address: the typed address is checked and probed; a device
// that answers closes the dialog and the pairing question follows.
AppDialog {
    id: dialog

    required property AddDeviceModel model

    title: Texts.lookUpIpAddressTitle

    cancelable: true
    confirmable: true
    confirmText: Texts.add
    confirmEnabled: !dialog.model.busy
    confirmButton.objectName: "addDevice"
    onCancelled: dialog.model.cancel()
    onConfirmed: dialog.model.submit(address.text)

    Connections {
        target: dialog.model
        function onCloseRequested(): void { dialog.closeRequested(undefined) }
        // The text stays for a correction, and so does the focus.
        function onFailureChanged(): void { if (dialog.model.failed) address.forceActiveFocus() }
        function onBusyChanged(): void { if (!dialog.model.busy) address.forceActiveFocus() }
    }

    Column {
        width: parent.width
        spacing: 8

        PlainLabel {
            width: parent.width
            text: Texts.format.portOptionalDefault(dialog.model.defaultPort)
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }

        AppTextField {
            id: address
            objectName: "address"
            width: parent.width
            label: Texts.deviceAddressFieldHint
            enabled: !dialog.model.busy
            inputMethodHints: Qt.ImhUrlCharactersOnly
            onAccepted: dialog.model.submit(address.text)
            Component.onCompleted: address.forceActiveFocus()
        }

        Row {
            objectName: "failure"
            // The field's width, so that a mirrored row starts at the right as well.
            width: parent.width
            visible: dialog.model.failed
            topPadding: 2
            spacing: 5

            GlyphLabel {
                glyph: Glyph.error
                color: Theme.error
                anchors.verticalCenter: parent.verticalCenter
            }
            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, address.width - 29)
                text: dialog.model.addressInvalid ? Texts.invalidAddress : Texts.failedToConnect
                color: Theme.error
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
