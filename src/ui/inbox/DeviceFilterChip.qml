import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// One choice of the inbox's device filter: a flat chip with an optional type glyph,
// inside the unread badge that counts the device's unread entries.
Item {
    id: root

    property string label
    property string glyph
    property bool selected: false
    property int unreadCount: 0
    // Names from peers: cut when long, and kept in their own direction.
    readonly property string shownLabel: ViewHelpers.displayPeerText(ViewHelpers.truncateLongText(root.label))
    signal clicked()

    // The space after the chip, which its badge reaches into rather than onto the next chip.
    implicitWidth: badged.implicitWidth + 6
    implicitHeight: badged.implicitHeight

    UnreadBadgeIcon {
        id: badged
        anchors.left: parent.left
        anchors.top: parent.top
        count: root.unreadCount
        compact: false

        T.AbstractButton {
            id: chip

            checkable: false
            checked: root.selected
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: Math.max(32, implicitContentHeight + topPadding + bottomPadding)
            leftPadding: root.glyph.length > 0 ? 8 : 16
            rightPadding: 16
            topPadding: 4
            bottomPadding: 4
            Accessible.role: Accessible.RadioButton
            Accessible.checkable: true
            Accessible.checked: root.selected
            text: root.shownLabel
            Accessible.name: root.shownLabel
            // Qt 6.4's templates ignore a press from the accessibility bus.
            Accessible.onPressAction: chip.clicked()
            onClicked: root.clicked()

            contentItem: Row {
                spacing: 4

                GlyphLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.glyph.length > 0
                    glyph: root.glyph
                    size: 20
                    color: Theme.onSurfaceVariant
                }
                PlainLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.shownLabel
                    color: root.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
                    font: Theme.labelLarge.font
                    lineHeight: Theme.labelLarge.lineHeight
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }

            background: Rectangle {
                radius: 8
                color: root.selected ? Theme.secondaryContainer : "transparent"
                border.width: root.selected ? 0 : 1
                border.color: Theme.outlineVariant

                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: Theme.onSurface
                    opacity: chip.down ? 0.12 : chip.hovered || chip.visualFocus ? 0.08 : 0
                }
            }
        }
    }
}
