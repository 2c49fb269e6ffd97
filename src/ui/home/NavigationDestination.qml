import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// One entry of the side navigation and the drawer: glyph and label, the selected one on
// a pill; the inbox carries the unread badge. `danger` takes the error colours.
T.Button {
    id: control

    property string glyph
    property bool selected: false
    property bool danger: false
    property int badgeCount: 0
    readonly property color contentColor: control.danger ? Theme.error
        : control.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant

    implicitHeight: 56 + Theme.densityOffset
    leftPadding: 12 + 16
    rightPadding: 12 + 24
    Accessible.name: control.text
    Accessible.checkable: true
    Accessible.checked: control.selected
    // Qt 6.4's T.Button ignores a press from the accessibility bus.
    Accessible.onPressAction: control.clicked()

    contentItem: Row {
        spacing: 12

        UnreadBadgeIcon {
            anchors.verticalCenter: parent.verticalCenter
            count: control.badgeCount

            GlyphLabel {
                glyph: control.glyph
                color: control.contentColor
            }
        }

        PlainLabel {
            anchors.verticalCenter: parent.verticalCenter
            // Into the end padding too, up to the pill's edge: a long label (Japanese
            // "About") fits where the padding alone would cut it.
            width: Math.max(0, control.availableWidth + control.rightPadding - 12 - 24 - 12)
            text: control.text
            color: control.contentColor
            font: Theme.labelLarge.font
            lineHeight: Theme.labelLarge.lineHeight
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
        }
    }

    background: Rectangle {
        x: 12
        width: control.width - 24
        height: control.height
        radius: (56 + Theme.densityOffset) / 2
        color: control.selected ? Theme.secondaryContainer : "transparent"

        Rectangle {
            anchors.fill: parent
            radius: (56 + Theme.densityOffset) / 2
            color: control.contentColor
            opacity: control.down ? 0.12 : control.hovered || control.visualFocus ? 0.08 : 0
            Behavior on opacity { NumberAnimation { duration: Theme.duration(150) } }
        }
    }
}
