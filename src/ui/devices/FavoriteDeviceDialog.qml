import QtQuick
import Pelmora.Ui

// The paired-device dialog over its editor: the name (edited in place), the two
// permissions and whether the device is hidden. Nothing is stored here: Confirm closes
// with the edit, Cancel and a tap beside it without one.
AppDialog {
    id: dialog

    required property FavoriteDeviceEditor editor

    padding: 16

    cancelable: true
    confirmable: true
    confirmButton.objectName: "saveDevice"
    onCancelled: dialog.editor.cancel()
    onConfirmed: dialog.editor.save()

    Connections {
        target: dialog.editor
        function onSaved(): void { dialog.closeRequested(true) }
        function onCanceled(): void { dialog.closeRequested(undefined) }
    }

    Column {
        width: parent.width
        spacing: 8

        Item {
            width: parent.width
            height: Math.max(titleButton.height, nameField.visible ? nameField.height : titleText.height)

            PeerLabel {
                id: titleText
                objectName: "shownName"
                visible: !dialog.editor.editing
                anchors.left: parent.left
                anchors.right: titleButton.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.editor.shownName
                font: Theme.headlineSmall.font
                lineHeight: Theme.headlineSmall.lineHeight
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.StaticText
                Accessible.name: dialog.editor.shownName
            }

            AppTextField {
                id: nameField
                objectName: "nameField"
                visible: dialog.editor.editing
                anchors.left: parent.left
                anchors.right: titleButton.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                label: Texts.deviceNameLabel
                text: dialog.editor.nameText
                onTextEdited: dialog.editor.nameText = nameField.text
                onAccepted: dialog.editor.commitName()
                onVisibleChanged: if (nameField.visible) nameField.forceActiveFocus()
            }

            IconButton {
                id: titleButton
                objectName: dialog.editor.editing ? "commitName" : "startEditing"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                glyph: dialog.editor.editing ? Glyph.check : Glyph.edit
                toolTip: dialog.editor.editing ? Texts.done : Texts.editName
                onClicked: dialog.editor.editing ? dialog.editor.commitName() : dialog.editor.startEditing()
            }
        }

        PlainLabel {
            width: parent.width
            text: Texts.permissions
            color: Theme.onSurfaceVariant
            font: Theme.titleSmall.font
            lineHeight: Theme.titleSmall.lineHeight
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }

        ListTile {
            width: parent.width
            leftPadding: 0
            rightPadding: 0
            text: Texts.uploadFilesLabel
            glyph: Glyph.upload
            onClicked: uploadBox.activate()
            trailing: AppCheckBox {
                id: uploadBox
                objectName: "allowUpload"
                text: Texts.uploadFilesLabel
                contentItem: Item {}
                implicitWidth: implicitIndicatorWidth + leftPadding + rightPadding
                checked: dialog.editor.allowUpload
                onToggled: dialog.editor.allowUpload = uploadBox.checked
            }
        }

        ListTile {
            width: parent.width
            leftPadding: 0
            rightPadding: 0
            text: Texts.overwriteFilesLabel
            glyph: Glyph.copy
            onClicked: overwriteBox.activate()
            trailing: AppCheckBox {
                id: overwriteBox
                objectName: "allowOverwrite"
                text: Texts.overwriteFilesLabel
                contentItem: Item {}
                implicitWidth: implicitIndicatorWidth + leftPadding + rightPadding
                checked: dialog.editor.allowOverwrite
                onToggled: dialog.editor.allowOverwrite = overwriteBox.checked
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.outlineVariant
        }

        SettingsSwitchTile {
            objectName: "hideDevice"
            width: parent.width
            leftPadding: 0
            rightPadding: 0
            text: Texts.hideFromList
            value: dialog.editor.hideDevice
            onChangeRequested: (value) => { dialog.editor.hideDevice = value }
        }
    }
}
