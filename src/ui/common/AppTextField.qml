import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// An outlined text field; its label is its name for screen readers and is shown
// while the field is empty.
T.TextField {
    id: control

    property string label
    // Room kept at the field's end for a control inside it (an eye button), on the left
    // in right-to-left layouts.
    property real endRoom: 0

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, 200)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    leftPadding: control.LayoutMirroring.enabled ? 16 + control.endRoom : 16
    rightPadding: control.LayoutMirroring.enabled ? 16 : 16 + control.endRoom
    topPadding: 12
    bottomPadding: 12
    color: Theme.onSurface
    selectionColor: Theme.primaryContainer
    selectedTextColor: Theme.onPrimaryContainer
    placeholderTextColor: Theme.onSurfaceVariant
    font: Theme.bodyLarge.font
    verticalAlignment: TextInput.AlignVCenter
    horizontalAlignment: TextInput.AlignLeft
    Accessible.name: control.label
    // Qt keeps the name of a masked field from the accessibility bus but hands on the
    // placeholder as its description: a reader learns from it what the field asks for.
    placeholderText: control.label

    PlainLabel {
        x: control.leftPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height
        text: ViewHelpers.inLayoutDirection(control.label, control.LayoutMirroring.enabled)
        color: control.placeholderTextColor
        font: control.font
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        visible: control.length === 0 && control.preeditText.length === 0
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 56 + Theme.densityOffset
        radius: 4
        color: "transparent"
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.primary : Theme.outline
    }
}
