import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The device card's frame: the type glyph, a title row with an optional trailing
// glyph, the subtitle below it and a large faint watermark glyph behind everything.
// Tappable only when `tappable` is set.
T.AbstractButton {
    id: card

    property string glyph
    property color glyphColor: Theme.onSurface
    property color color: Theme.surfaceContainer
    property string watermark
    property bool tappable: true
    property alias titleItem: titleHolder.data
    property alias subtitleItem: subtitleHolder.data
    property alias trailingItem: trailingHolder.data

    enabled: card.tappable
    padding: 0
    implicitWidth: 400
    implicitHeight: Math.max(60, column.implicitHeight + 10)
    Accessible.role: Accessible.Button
    Accessible.name: card.text
    // Qt 6.4's templates ignore a press from the accessibility bus.
    Accessible.onPressAction: card.clicked()

    background: Item {
        ElevationShadow {
            anchors.fill: parent
            anchors.margins: -spread
            visible: card.tappable
            elevation: 8
            radius: 16
            color: Theme.shadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: card.color
            border.width: card.tappable ? 1 : 0
            border.color: Qt.tint(card.color, Theme.cardEdgeTint)
            clip: true

            GlyphLabel {
                visible: card.watermark.length > 0
                glyph: card.watermark
                size: 200
                x: card.mirrored ? -5 : parent.width - width + 5
                y: -5
                color: Theme.primary
                opacity: Theme.dark ? 0.08 : 0.045
                transform: Scale { origin.x: 100; xScale: card.mirrored ? -1 : 1 }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Theme.onSurface
            opacity: card.down ? 0.12 : card.hovered ? 0.08 : 0
        }
    }

    // Nothing of a peer's name or model is drawn beyond the card.
    Item {
        anchors.fill: parent
        clip: true

        GlyphLabel {
            id: icon
            x: card.mirrored ? parent.width - width - 16 : 16
            y: 10
            glyph: card.glyph
            size: 40
            color: card.glyphColor
        }

        Column {
            id: column
            x: card.mirrored ? 10 : icon.x + icon.width + 10
            y: 10
            width: parent.width - icon.width - 36

            Item {
                width: parent.width
                height: Math.max(titleHolder.childrenRect.height, trailingHolder.childrenRect.height)

                Item {
                    id: titleHolder
                    anchors.left: parent.left
                    anchors.right: trailingHolder.left
                    height: childrenRect.height
                }
                Item {
                    id: trailingHolder
                    anchors.right: parent.right
                    width: childrenRect.width
                    height: childrenRect.height
                }
            }

            Item {
                width: parent.width
                height: Math.max(60, subtitleHolder.childrenRect.height)

                Item {
                    id: subtitleHolder
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: childrenRect.height
                }
            }
        }
    }
}
