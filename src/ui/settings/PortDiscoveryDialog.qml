import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The port and the discovery settings in one form. Confirm (or Enter in a field) stores
// them all when every checked field passes and closes with the stored port; a field
// that fails shows why under it and keeps its text. The link opens the firewall for
// the ports as typed.
AppDialog {
    id: dialog

    required property PortDiscoveryDialogModel model

    function submit() {
        dialog.model.submit()
    }

    cancelable: true
    confirmable: true
    confirmButton.objectName: "portDiscoveryConfirm"
    onCancelled: dialog.closeRequested(undefined)
    onConfirmed: dialog.submit()

    Connections {
        target: dialog.model
        function onAccepted(port: int) { dialog.closeRequested(port) }
    }

    Column {
        width: parent.width
        spacing: 8

        Item {
            width: parent.width
            height: Math.max(heading.implicitHeight, firewallLink.implicitHeight)

            PlainLabel {
                id: heading
                anchors.left: parent.left
                anchors.right: firewallLink.left
                anchors.rightMargin: 8
                text: Texts.portAndDiscovery
                font: Theme.headlineSmall.font
                lineHeight: Theme.headlineSmall.lineHeight
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }

            T.AbstractButton {
                id: firewallLink
                objectName: "firewallLink"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width / 2)
                implicitWidth: implicitContentWidth
                implicitHeight: implicitContentHeight
                text: Texts.updateFirewallRules
                Accessible.role: Accessible.Link
                Accessible.name: firewallLink.text
                Accessible.onPressAction: firewallLink.clicked()
                onClicked: dialog.model.addFirewallRules()

                contentItem: PlainLabel {
                    text: firewallLink.text
                    color: Theme.primary
                    font.family: Theme.bodyMedium.font.family
                    font.pixelSize: Theme.bodyMedium.font.pixelSize
                    font.underline: true
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignRight
                }

                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }

        DialogField {
            id: portField
            objectName: "portField"
            width: parent.width
            label: Texts.portFieldHint
            hint: Texts.portHint
            text: dialog.model.portText
            error: dialog.model.portError
            inputMethodHints: Qt.ImhDigitsOnly
            onEdited: (text) => dialog.model.portText = text
            onAccepted: dialog.submit()
            Component.onCompleted: portField.field.forceActiveFocus()
        }

        SettingsSwitchTile {
            width: parent.width
            leftPadding: 0
            rightPadding: 0
            text: Texts.multicastDiscovery
            value: dialog.model.multicastScan
            onChangeRequested: (value) => dialog.model.multicastScan = value
        }

        DialogField {
            objectName: "multicastField"
            width: parent.width
            label: Texts.multicastGroupFieldHint
            hint: Texts.multicastGroupHint
            text: dialog.model.multicastText
            error: dialog.model.multicastError
            fieldEnabled: dialog.model.multicastScan
            onEdited: (text) => dialog.model.multicastText = text
            onAccepted: dialog.submit()
        }

        SettingsSwitchTile {
            width: parent.width
            leftPadding: 0
            rightPadding: 0
            text: Texts.mdnsDiscovery
            subtitle: Texts.networkScanHint
            value: dialog.model.mdnsScan
            onChangeRequested: (value) => dialog.model.mdnsScan = value
        }

        SettingsSwitchTile {
            width: parent.width
            leftPadding: 0
            rightPadding: 0
            text: Texts.networkScan
            value: dialog.model.fullNetScan
            onChangeRequested: (value) => dialog.model.fullNetScan = value
        }

        DialogField {
            objectName: "scanIpRangeField"
            width: parent.width
            label: ViewHelpers.isolateIpRanges(Texts.ipRangeFieldHint)
            hint: Texts.ipRangeHint
            text: dialog.model.scanIpRangeText
            error: dialog.model.scanIpRangeError
            fieldEnabled: dialog.model.fullNetScan
            onEdited: (text) => dialog.model.scanIpRangeText = text
            onAccepted: dialog.submit()
        }
    }
}
