import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The round button of the current tab: one glyph; its tool tip is its name.
T.Button {
    id: control

    property string glyph
    property string toolTip
    property bool mirrorGlyph: false
    readonly property color containerColor: Theme.dark ? Theme.primaryContainer : Theme.primary
    readonly property color contentColor: Theme.dark ? Theme.onPrimaryContainer : Theme.onPrimary

    implicitWidth: 56
    implicitHeight: 56
    Accessible.name: control.toolTip
    // Qt 6.4's T.Button ignores a press from the accessibility bus.
    Accessible.onPressAction: control.clicked()

    contentItem: GlyphLabel {
        glyph: control.glyph
        color: control.contentColor
        transform: Scale {
            origin.x: control.availableWidth / 2
            xScale: control.mirrorGlyph && control.LayoutMirroring.enabled ? -1 : 1
        }
    }

    background: Rectangle {
        radius: width / 2
        color: control.containerColor

        ElevationShadow {
            z: -1
            anchors.fill: parent
            anchors.margins: -spread
            elevation: 3
            radius: control.width / 2
            color: Theme.shadow
        }

        Rectangle {
            anchors.fill: parent
            radius: control.width / 2
            color: control.contentColor
            opacity: control.down ? 0.12 : control.hovered || control.visualFocus ? 0.08 : 0
            Behavior on opacity { NumberAnimation { duration: Theme.duration(150) } }
        }
    }

    AppToolTip {
        text: control.toolTip
        visible: control.hovered && control.toolTip.length > 0
    }
}
