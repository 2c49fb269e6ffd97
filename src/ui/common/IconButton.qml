import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// A round button with one glyph; its tool tip is also its name for screen readers.
T.Button {
    id: control

    property string glyph
    property string toolTip
    property color iconColor: Theme.onSurfaceVariant
    property bool mirrorGlyph: false
    property real glyphSize: 24

    implicitWidth: 48
    implicitHeight: 48
    padding: 12
    Accessible.name: control.toolTip
    // Qt 6.4's T.Button ignores a press from the accessibility bus.
    Accessible.onPressAction: control.clicked()

    contentItem: GlyphLabel {
        glyph: control.glyph
        size: control.glyphSize
        color: control.enabled ? control.iconColor
            : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
        // Glyphs with a direction (lists, arrows) turn round in right-to-left layouts.
        transform: Scale {
            origin.x: control.availableWidth / 2
            xScale: control.mirrorGlyph && control.LayoutMirroring.enabled ? -1 : 1
        }
    }

    background: Rectangle {
        implicitWidth: 40
        implicitHeight: 40
        width: 40
        height: 40
        x: (control.width - width) / 2
        y: (control.height - height) / 2
        radius: 20
        color: control.iconColor
        opacity: control.down ? 0.12 : control.hovered || control.visualFocus ? 0.08 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.duration(150) } }
    }

    // Made only for a button with a hint: the entries of a list carry buttons without
    // one by the hundred.
    Loader {
        id: hint
        active: control.toolTip.length > 0
        function load(): void {
            if (hint.active && hint.item === null) {
                hint.setSource("ButtonHint.qml", { target: control, text: Qt.binding(() => control.toolTip),
                                                   shown: Qt.binding(() => control.hovered) })
            }
        }
        onActiveChanged: hint.load()
        Component.onCompleted: hint.load()
    }
}
