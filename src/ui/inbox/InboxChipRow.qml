pragma ComponentBehavior: Bound
import QtQuick
import Pelmora.Ui

// The inbox's header row, scrolling sideways: the all-devices chip (unless one device
// is all there is), a chip per device, then mark-as-read, the inbox password and
// select. It starts at the leading edge, and the mouse wheel over it scrolls it
// sideways rather than the page.
Item {
    id: root

    required property InboxModel model
    property real insetLeft: 0
    property real insetRight: 0
    readonly property bool mirrored: root.LayoutMirroring.enabled
    readonly property real scrollRange: Math.max(0, row.width - flick.width)

    implicitHeight: 56

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.leftMargin: root.insetLeft
        anchors.rightMargin: root.insetRight
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        contentWidth: Math.max(row.width, flick.width)
        contentHeight: flick.height
        // Right-to-left, the start is the right end.
        contentX: root.mirrored ? root.scrollRange : 0

        Row {
            id: row
            x: root.mirrored ? flick.contentWidth - row.width : 0
            height: flick.height

            DeviceFilterChip {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.model.showAllDevicesChip
                label: root.model.groupCount > 0 ? Texts.all : Texts.emptyLabel
                selected: root.model.selectedGroupIndex < 0
                unreadCount: root.model.totalUnread
                onClicked: root.model.selectGroup(-1)
            }

            Repeater {
                model: root.model.groups

                DeviceFilterChip {
                    id: chip
                    required property int index
                    required property string name
                    required glyph
                    required unreadCount
                    required selected

                    // Not anchored: a repeated item has no parent while it is made.
                    y: (row.height - chip.height) / 2
                    label: chip.name
                    onClicked: root.model.selectGroup(chip.index)
                }
            }

            Item {
                width: 13
                height: 32
                anchors.verticalCenter: parent.verticalCenter

                Rectangle {
                    anchors.centerIn: parent
                    width: 1
                    height: 32
                    color: Theme.outlineVariant
                }
            }
            IconButton {
                anchors.verticalCenter: parent.verticalCenter
                glyph: Glyph.doneAll
                toolTip: Texts.markAllAsRead
                enabled: root.model.markReadEnabled
                onClicked: root.model.markVisibleRead()
            }
            IconButton {
                anchors.verticalCenter: parent.verticalCenter
                glyph: root.model.passwordSet ? Glyph.lock : Glyph.lockOpen
                toolTip: root.model.passwordSet ? Texts.passwordLocked : Texts.passwordUnlocked
                onClicked: root.model.openPasswordDialog()
            }
            AppButton {
                id: selectButton
                readonly property bool offered: !root.model.selection.active && !root.model.empty

                anchors.verticalCenter: parent.verticalCenter
                filled: false
                text: Texts.selectLabel
                enabled: selectButton.offered
                opacity: selectButton.offered ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Theme.duration(350) } }
                onClicked: root.model.selection.enter()
            }
        }
    }

    // Vertical wheel turns scroll the row while it can scroll at all; otherwise the
    // page scrolls as usual.
    MouseArea {
        anchors.fill: flick
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            if (root.scrollRange <= 0) {
                wheel.accepted = false
                return
            }
            const step = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 120 * 48
            const towardsEnd = root.mirrored ? step : -step
            flick.contentX = Math.max(0, Math.min(root.scrollRange, flick.contentX + towardsEnd))
            wheel.accepted = true
        }
    }
}
