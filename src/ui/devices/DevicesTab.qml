pragma ComponentBehavior: Bound
import QtQuick
import Pelmora.Ui

// The devices tab: the card with this device's name, then the paired devices in the
// user's order; a row opens its dialog, its trash button unpairs it after a question,
// and its handle moves it.
Item {
    id: tab

    required property DevicesTabModel model
    readonly property real rowRadius: tab.model.cardStyle ? 16 : 0
    readonly property real contentWidth: tab.width - tab.model.paddingLeft - tab.model.paddingRight
    readonly property real headerGap: 8

    Binding {
        target: tab.model
        property: "pageWidth"
        value: tab.width
    }
    Binding {
        target: tab.model
        property: "windowWidth"
        value: tab.ResponsiveLayout.windowWidth
    }

    ReorderDrag {
        id: rowDrag
        onDropped: (key, to) => tab.model.moveDevice(key, to)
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
        drag: rowDrag
        topMargin: tab.model.paddingTop + listHeader.height + tab.headerGap
        bottomMargin: tab.model.paddingBottom

        delegate: ReorderableRow {
            id: row
            required property string deviceId
            required property string name
            required property string glyph
            key: row.deviceId
            width: tab.contentWidth
            drag: rowDrag
            radius: tab.rowRadius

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

    // Above the first row and scrolled with the rows. Not the list's header component:
    // Qt 6.4 creates none from a file whose components are bound.
    PairedDevicesListHeader {
        id: listHeader
        parent: pairedList.contentItem
        y: pairedList.originY - listHeader.height - tab.headerGap
        width: tab.contentWidth
        alias: tab.model.headerAlias
        onEdit: tab.model.editDeviceName()
    }

    // Without paired devices: the card, and the hint centred in the space below it.
    Flickable {
        anchors.fill: parent
        visible: tab.model.empty
        contentWidth: width
        contentHeight: height
        boundsBehavior: Flickable.StopAtBounds

        PairedDevicesListHeader {
            id: emptyHeader
            x: tab.model.paddingLeft
            y: tab.model.paddingTop
            width: tab.contentWidth
            alias: tab.model.headerAlias
            onEdit: tab.model.editDeviceName()
        }

        PlainLabel {
            x: tab.model.paddingLeft
            y: emptyHeader.y + emptyHeader.height + 8
            width: tab.contentWidth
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
