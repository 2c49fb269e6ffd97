import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// A check box with its text beside it.
T.CheckBox {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 8
    spacing: 8
    Accessible.name: control.text
    // A toggle from the accessibility bus acts like a click.
    Accessible.onPressAction: control.activate()
    Accessible.onToggleAction: control.activate()

    function activate() {
        control.toggle()
        control.toggled()
    }

    indicator: Rectangle {
        x: control.mirrored ? control.width - width - control.rightPadding : control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 18
        implicitHeight: 18
        radius: 2
        color: control.checked ? Theme.primary : "transparent"
        border.width: control.checked ? 0 : 2
        border.color: Theme.onSurfaceVariant
        opacity: control.enabled ? 1 : 0.38

        GlyphLabel {
            anchors.centerIn: parent
            size: 16
            glyph: Glyph.check
            color: Theme.onPrimary
            visible: control.checked
        }
    }

    contentItem: PlainLabel {
        leftPadding: control.mirrored ? 0 : control.indicator.width + control.spacing
        rightPadding: control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: Theme.bodyLarge.font
        lineHeight: Theme.bodyLarge.lineHeight
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
}
