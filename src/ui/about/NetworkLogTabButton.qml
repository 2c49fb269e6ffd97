import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// An icon-only tab; its name is for screen readers and the tool tip.
T.TabButton {
    id: control

    property string glyph
    property string name

    implicitHeight: 48
    Accessible.name: control.name
    // Qt 6.4's templates ignore a press from the accessibility bus; a press selects the
    // tab as a tap does.
    Accessible.onPressAction: control.select()
    // A tab is checkable, so screen readers offer toggling first.
    Accessible.onToggleAction: control.select()
    // Over AT-SPI a focusable tab's first action, the one a screen reader runs, is
    // "SetFocus", which gives focus for no other reason; Tab and the mouse give theirs.
    onActiveFocusChanged: {
        if (control.activeFocus && control.focusReason === Qt.OtherFocusReason) control.select()
    }

    function select(): void {
        control.checked = true
        control.clicked()
    }

    contentItem: GlyphLabel {
        glyph: control.glyph
        horizontalAlignment: Text.AlignHCenter
        color: control.checked ? Theme.primary : Theme.onSurfaceVariant
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            color: Theme.onSurface
            opacity: control.down ? 0.12 : control.hovered || control.visualFocus ? 0.08 : 0
        }
        Rectangle {
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48
            height: 3
            radius: 1.5
            visible: control.checked
            color: Theme.primary
        }
    }

    AppToolTip {
        text: control.name
        visible: control.hovered
    }
}
