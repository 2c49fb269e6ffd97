import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// A list row: a leading glyph, the title over an optional subtitle, and optional
// trailing elements; a tap anywhere clicks it.
T.ItemDelegate {
    id: control

    property string glyph
    property string subtitle
    property color titleColor: Theme.onSurface
    // Glyphs with a direction (arrows) turn round in right-to-left layouts.
    property bool mirrorGlyph: false
    property real glyphSize: 24
    // One line with an ellipsis, as for peer names in lists.
    property bool singleLine: false
    // Lines the title and the subtitle may take before an ellipsis; 0 leaves them free.
    property int titleLines: 0
    property int subtitleLines: 0
    property color subtitleColor: Theme.onSurfaceVariant
    property textStyle subtitleStyle: Theme.bodyMedium
    // The row's shape, which the hover and press layers follow.
    property real radius: 0
    // Elements at the trailing end, such as a switch.
    property alias trailing: trailingHolder.data
    // An element in the glyph's place.
    property alias leadingItem: leadingHolder.data

    implicitWidth: leading.width + texts.implicitWidth + trailingHolder.width + 2 * spacing
                   + leftPadding + rightPadding
    implicitHeight: Math.max(48 + Theme.densityOffset, texts.implicitHeight, trailingHolder.height)
                    + topPadding + bottomPadding
    leftPadding: 16
    rightPadding: 16
    topPadding: 6
    bottomPadding: 6
    spacing: 16
    Accessible.name: control.text
    // Qt 6.4's templates ignore a press from the accessibility bus.
    Accessible.onPressAction: control.clicked()

    // The glyph, or in its place an element of the row's own, such as a thumbnail.
    Item {
        id: leading
        anchors.left: parent.left
        anchors.leftMargin: control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: leadingGlyph.visible ? leadingGlyph.implicitWidth : leadingHolder.childrenRect.width
        height: leadingGlyph.visible ? leadingGlyph.implicitHeight : leadingHolder.childrenRect.height

        GlyphLabel {
            id: leadingGlyph
            glyph: control.glyph
            size: control.glyphSize
            visible: control.glyph.length > 0
            transform: Scale {
                origin.x: leadingGlyph.width / 2
                xScale: control.mirrorGlyph && control.LayoutMirroring.enabled ? -1 : 1
            }
        }

        Item {
            id: leadingHolder
            anchors.fill: parent
        }
    }

    Column {
        id: texts
        anchors.left: leading.right
        anchors.leftMargin: leading.width > 0 ? control.spacing : 0
        anchors.right: trailingHolder.left
        anchors.rightMargin: trailingHolder.width > 0 ? control.spacing : 0
        anchors.verticalCenter: parent.verticalCenter

        PlainLabel {
            width: parent.width
            visible: !control.singleLine
            text: control.text
            color: control.titleColor
            font: Theme.bodyLarge.font
            lineHeight: Theme.bodyLarge.lineHeight
            wrapMode: Text.Wrap
            maximumLineCount: control.titleLines > 0 ? control.titleLines : 1000
            elide: control.titleLines > 0 ? Text.ElideRight : Text.ElideNone
            horizontalAlignment: Text.AlignLeft
        }
        PeerLabel {
            width: parent.width
            visible: control.singleLine
            text: control.text
            color: control.titleColor
            font: Theme.bodyLarge.font
            lineHeight: Theme.bodyLarge.lineHeight
            horizontalAlignment: Text.AlignLeft
        }
        PlainLabel {
            width: parent.width
            text: control.subtitle
            visible: control.subtitle.length > 0
            color: control.subtitleColor
            font: control.subtitleStyle.font
            lineHeight: control.subtitleStyle.lineHeight
            wrapMode: control.subtitleLines === 1 ? Text.NoWrap : Text.Wrap
            maximumLineCount: control.subtitleLines > 0 ? control.subtitleLines : 1000
            elide: control.subtitleLines > 0 ? Text.ElideRight : Text.ElideNone
            horizontalAlignment: Text.AlignLeft
        }
    }

    Item {
        id: trailingHolder
        anchors.right: parent.right
        anchors.rightMargin: control.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }

    background: Rectangle {
        radius: control.radius
        color: Theme.onSurface
        opacity: control.down ? 0.12 : control.hovered || control.visualFocus ? 0.08 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.duration(150) } }
    }
}
