pragma ComponentBehavior: Bound
import QtQuick
import Pelmora.Ui

// The nearby devices that are not paired yet: a tap pairs at once, the last row looks
// a device up by its address. Opening it starts one scan, after its first frame.
AppDialog {
    id: dialog

    required property NearbyDeviceListModel model

    insetHorizontal: 40
    insetVertical: dialog.Window.height > 500 ? 80 : 24

    cancelable: true
    onCancelled: dialog.closeRequested(undefined)

    Component.onCompleted: scanLater.start()

    // After the first frame: the dialog shows before the scan's work begins.
    Timer {
        id: scanLater
        interval: 0
        onTriggered: dialog.model.startScan()
    }

    Connections {
        target: dialog.model
        function onCloseRequested(): void { dialog.closeRequested(undefined) }
    }

    Column {
        width: parent.width
        spacing: 0

        Item {
            width: parent.width
            height: Math.max(titleText.implicitHeight, scan.height)

            PlainLabel {
                id: titleText
                anchors.left: parent.left
                anchors.right: scan.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.nearbyDevices
                font: Theme.headlineSmall.font
                lineHeight: Theme.headlineSmall.lineHeight
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }

            ScanButton {
                id: scan
                objectName: "scan"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                scanning: dialog.model.scanning
                onClicked: dialog.model.refresh()
            }
        }

        Item {
            width: parent.width
            height: 16
        }

        PlainLabel {
            objectName: "noUnpairedDevices"
            width: parent.width
            visible: dialog.model.empty
            topPadding: 14
            bottomPadding: 14
            text: Texts.noUnpairedDevices
            color: Theme.onSurfaceVariant
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Repeater {
            model: dialog.model

            ListTile {
                id: device
                required property int index
                required property string name
                // The role fills the row's own glyph: a new property of that name would
                // hide it, and bound to itself it would stay empty.
                required glyph
                objectName: "nearbyDevice"
                width: parent.width
                text: device.name
                singleLine: true
                onClicked: dialog.model.pairWithDevice(device.index)
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.outlineVariant
        }

        ListTile {
            objectName: "addManually"
            width: parent.width
            text: Texts.lookUpIpAddress
            glyph: Glyph.search
            onClicked: dialog.model.addManually()
        }
    }
}
