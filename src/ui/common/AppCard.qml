import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// A raised box for grouped content, with a painted shadow.
T.Pane {
    id: card

    property real elevation: 1
    property color color: Theme.surfaceContainerLow
    property real radius: 12
    // A thin line round the box; none while transparent.
    property color borderColor: "transparent"

    padding: 16

    background: Item {
        ElevationShadow {
            anchors.fill: parent
            anchors.margins: -spread
            elevation: card.elevation
            radius: card.radius
            color: Theme.shadow
        }
        Rectangle {
            anchors.fill: parent
            radius: card.radius
            color: Theme.tinted(card.color, card.elevation)
            border.width: card.borderColor.a > 0 ? 1 : 0
            border.color: card.borderColor
        }
    }
}
