import QtQuick
import Pelmora.Ui

// The send tab's upload options: the settings page's two upload switches in a sheet.
// Each switch stores at once through the model; the values come back from the settings.
OptionTile {
    id: sheet

    required property UploadOptionsModel model

    title: Texts.quickOptions
    paddingLeft: 0
    paddingRight: 0

    Column {
        width: parent.width

        SettingsSwitchTile {
            width: parent.width
            glyph: Glyph.file
            text: Texts.overwriteExistingFiles
            value: sheet.model.overwriteExisting
            onChangeRequested: (value) => sheet.model.overwriteExisting = value
        }

        SettingsSwitchTile {
            width: parent.width
            glyph: Glyph.info
            text: Texts.showUploadInfo
            value: sheet.model.uploadInfo
            onChangeRequested: (value) => sheet.model.uploadInfo = value
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.outlineVariant
        }

        Item { width: 1; height: 16 }

        AppButton {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Texts.close
            Accessible.name: Texts.close
            onClicked: sheet.closeRequested(undefined)
        }
    }
}
