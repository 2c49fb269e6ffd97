import QtQuick
import Pelmora.Ui

// The devices tab: the card with this device's name, then the paired devices in the
// user's order; a row opens its dialog, its trash button unpairs it after a question,
// and its handle moves it.
Item {
    id: tab

    required property DevicesTabModel model
    readonly property real rowRadius: tab.model.cardStyle ? 16 : 0

    Binding {
        target: tab.model
        property: "pageWidth"
        value: tab.width
    }
    Binding {
        target: tab.model
        property: "windowWidth"
        value: tab.Window.width
    }

    Component {
        id: headerComponent

        Item {
            width: tab.width - tab.model.paddingLeft - tab.model.paddingRight
            height: header.height + (tab.model.empty ? 0 : 8)

            PairedDevicesListHeader {
                id: header
                width: parent.width
                alias: tab.model.headerAlias
                onEdit: tab.model.editDeviceName()
            }
        }
    }

    ReorderableItemList {
        id: pairedList
        objectName: "pairedDevices"
        anchors.fill: parent
        // The side padding narrows the list itself: a vertical list's side margins do
        // not move its rows.
        anchors.leftMargin: tab.model.paddingLeft
        anchors.rightMargin: tab.model.paddingRight
        visible: !tab.model.empty
        model: tab.model
        topMargin: tab.model.paddingTop
        bottomMargin: tab.model.paddingBottom
        rowRadius: tab.rowRadius
        header: headerComponent
        onReorder: (from, to) => tab.model.moveDevice(from, to)

        delegate: ReorderableRow {
            id: row
            required property string name
            required property string glyph
            list: pairedList

            ListTile {
                objectName: "pairedDevice"
                width: parent.width
                text: row.name
                glyph: row.glyph
                glyphSize: 40
                singleLine: true
                radius: tab.rowRadius
                onClicked: tab.model.openPairedDevice(row.index)
                trailing: IconButton {
                    objectName: "unpair"
                    glyph: Glyph.deleteItem
                    iconColor: Theme.error
                    toolTip: Texts.deleteItem
                    onClicked: tab.model.confirmUnpair(row.index)
                }
            }
        }
    }

    // Without paired devices: the card, and the hint centred in the space below it.
    Flickable {
        anchors.fill: parent
        visible: tab.model.empty
        contentWidth: width
        contentHeight: height
        boundsBehavior: Flickable.StopAtBounds

        Loader {
            id: emptyHeader
            x: tab.model.paddingLeft
            y: tab.model.paddingTop
            sourceComponent: headerComponent
        }

        PlainLabel {
            x: tab.model.paddingLeft
            y: emptyHeader.y + emptyHeader.height + 8
            width: tab.width - tab.model.paddingLeft - tab.model.paddingRight
            height: Math.max(implicitHeight, tab.height - y)
            text: Texts.noPairedDevices
            color: Theme.onSurfaceVariant
            opacity: 0.5
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
        }
    }
}
