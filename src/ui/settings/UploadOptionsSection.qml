import QtQuick
import Pelmora.Ui

// The send tab's upload options: the settings page's two upload switches in a sheet.
// Each switch asks its owner to store at once; the values come back from the settings.
OptionTile {
    id: sheet

    property bool overwriteExisting: false
    property bool uploadInfo: true
    signal overwriteExistingRequested(bool value)
    signal uploadInfoRequested(bool value)
    signal rejected()

    title: Texts.quickOptions
    paddingLeft: 0
    paddingRight: 0
    onCloseRequested: sheet.rejected()

    Column {
        width: parent.width

        SettingsSwitchTile {
            width: parent.width
            glyph: Glyph.file
            text: Texts.overwriteExistingFiles
            value: sheet.overwriteExisting
            onChangeRequested: (value) => sheet.overwriteExistingRequested(value)
        }

        SettingsSwitchTile {
            width: parent.width
            glyph: Glyph.info
            text: Texts.showUploadInfo
            value: sheet.uploadInfo
            onChangeRequested: (value) => sheet.uploadInfoRequested(value)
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
            onClicked: sheet.rejected()
        }
    }
}
