import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The card around a grid cell; a tap or a long press anywhere on it reports.
T.AbstractButton {
    id: control

    default property alias content: holder.data

    padding: 0
    implicitWidth: 124
    implicitHeight: 124
    Accessible.role: Accessible.Button
    Accessible.name: control.text
    // Qt 6.4's templates ignore a press from the accessibility bus.
    Accessible.onPressAction: control.clicked()

    background: Item {
        ElevationShadow {
            anchors.fill: parent
            anchors.margins: 6 - spread
            elevation: 6
            radius: 16
            color: Theme.shadow
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 6
            radius: 16
            color: Theme.tinted(Theme.surface, 3)
            border.width: 1
            border.color: Qt.tint(Theme.tinted(Theme.surface, 3), Theme.cardEdgeTint)
        }
    }

    // The content lies between the border and the ink layer above it.
    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: 7
        clip: true
    }

    Rectangle {
        anchors.fill: holder
        radius: 15
        color: Theme.onSurface
        opacity: control.down ? 0.12 : control.hovered ? 0.08 : 0
    }
}
