import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The base of every text button, with an optional glyph before its text: filled in the
// primary colours, or flat; `danger` takes the error colours for destructive
// confirmations.
T.Button {
    id: control

    property bool filled: true
    property bool danger: false
    // An optional glyph before the text.
    property string glyph
    readonly property real glyphSpace: control.glyph.length > 0 ? 18 + 8 : 0
    property font labelFont: Theme.labelLarge.font
    property real labelLineHeight: Theme.labelLarge.lineHeight
    property color containerColor: danger ? Theme.error : Theme.primary
    property color labelColor: danger ? Theme.onError : Theme.onPrimary
    readonly property color contentColor: !enabled
        ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
        : filled ? labelColor : containerColor

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 16
    topPadding: 8
    bottomPadding: 8

    // Its text is its name for screen readers; a button without text sets its own.
    Accessible.name: text
    // Qt 6.4's T.Button ignores a press from the accessibility bus.
    Accessible.onPressAction: control.clicked()

    contentItem: PlainLabel {
        // Room for the glyph at the leading end; padding does not mirror by itself.
        leftPadding: control.mirrored ? 0 : control.glyphSpace
        rightPadding: control.mirrored ? control.glyphSpace : 0
        text: control.text
        color: control.contentColor
        font: control.labelFont
        lineHeight: control.labelLineHeight
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
    }

    GlyphLabel {
        x: control.mirrored ? control.width - control.rightPadding - width : control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        visible: control.glyph.length > 0
        glyph: control.glyph
        size: 18
        color: control.contentColor
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40 + Theme.densityOffset
        radius: height / 2
        color: !control.filled ? "transparent"
            : control.enabled ? control.containerColor
            : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)

        // The state layer: the content colour over the container while hovered or pressed.
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: control.contentColor
            opacity: control.down ? 0.12 : control.hovered || control.visualFocus ? 0.08 : 0
            Behavior on opacity { NumberAnimation { duration: Theme.duration(150) } }
        }
    }
}
