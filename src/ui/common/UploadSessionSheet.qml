import QtQuick
import Pelmora.Ui

// The question whether to cancel a running transfer, sending or receiving: the button
// closes with true, a tap beside it without a result. Once the watched session is gone
// the sheet withdraws itself alone, without a result (a dialog opened over it stays),
// so it never offers to cancel a transfer that has ended.
OptionTile {
    id: sheet

    property TransferSessionWatch watch: null
    readonly property bool ended: sheet.watch !== null && sheet.watch.ended
    property bool withdrawn: false

    signal withdrawRequested()

    function withdraw(): void {
        if (sheet.withdrawn) return
        sheet.withdrawn = true
        sheet.withdrawRequested()
    }

    maxWidth: 440
    visible: !sheet.ended

    // After this frame: the route may be wiring the sheet's signals still.
    Timer {
        running: sheet.ended
        interval: 0
        onTriggered: sheet.withdraw()
    }

    Column {
        width: parent.width
        topPadding: 20

        PlainLabel {
            width: parent.width
            text: Texts.cancelUploadHint
            color: Theme.onSurfaceVariant
            font: Theme.bodyLarge.font
            lineHeight: Theme.bodyLarge.lineHeight
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        Item { width: 1; height: 30 }

        AppButton {
            width: parent.width
            padding: 16
            topPadding: 16
            bottomPadding: 16
            text: Texts.cancelUpload
            labelFont: Qt.font({ family: Theme.titleLarge.font.family, pixelSize: Theme.titleLarge.font.pixelSize })
            labelLineHeight: Theme.titleLarge.lineHeight
            onClicked: sheet.closeRequested(true)
        }
    }
}
