import QtQuick
import Pelmora.Ui

// What opening the firewall came to, and what the command printed.
AppDialog {
    id: dialog

    property string message
    property string output

    title: Texts.updateFirewallRules

    confirmable: true
    confirmText: Texts.okLabel
    onConfirmed: dialog.closeRequested(true)

    Column {
        width: parent.width
        spacing: 12

        PlainLabel {
            width: parent.width
            text: dialog.message
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.StaticText
            Accessible.name: dialog.message
        }

        Rectangle {
            width: parent.width
            visible: dialog.output.length > 0
            height: outputLabel.implicitHeight + 16
            radius: 8
            color: Theme.surfaceContainerHighest

            PlainLabel {
                id: outputLabel
                objectName: "firewallOutput"
                x: 8
                y: 8
                width: parent.width - 16
                text: dialog.output
                font.family: "monospace"
                font.pixelSize: Theme.bodySmall.font.pixelSize
                wrapMode: Text.WrapAnywhere
                horizontalAlignment: Text.AlignLeft
                // Command output reads left to right in every language.
                LayoutMirroring.enabled: false
            }
        }
    }
}
