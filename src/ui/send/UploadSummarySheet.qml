import QtQuick
import Pelmora.Ui

// The end of an upload: how many files arrived and failed, the size, time and speed;
// the button closes with true to clear the sent files, a tap beside it without a result.
OptionTile {
    id: sheet

    property int finishedCount: 0
    property int failedCount: 0
    property real totalBytes: 0
    property real durationMs: 0

    maxWidth: 440

    Column {
        width: parent.width
        topPadding: 20
        spacing: 0

        PlainLabel {
            width: parent.width
            visible: sheet.finishedCount > 0
            text: SendTexts.uploadedCount(sheet.finishedCount)
            font: Theme.bodyLarge.font
            lineHeight: Theme.bodyLarge.lineHeight
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item { width: 1; height: 10; visible: sheet.failedCount > 0 }

        PlainLabel {
            width: parent.width
            visible: sheet.failedCount > 0
            text: SendTexts.failedCount(sheet.failedCount)
            color: Theme.error
            font: Theme.bodyLarge.font
            lineHeight: Theme.bodyLarge.lineHeight
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item { width: 1; height: 20 }

        PlainLabel {
            width: parent.width
            text: SendTexts.summaryStats(sheet.totalBytes, sheet.durationMs)
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item { width: 1; height: 30 }

        AppButton {
            width: parent.width
            padding: 16
            topPadding: 16
            bottomPadding: 16
            text: Texts.clearUploadedFiles
            labelFont: Theme.bodyLarge.font
            labelLineHeight: Theme.bodyLarge.lineHeight
            onClicked: sheet.closeRequested(true)
        }
    }
}
