import QtQuick
import Pelmora.Ui

// A full-width filled button pinned to the bottom of its stack, over a scrim that
// fades the scrolling content out beneath it. While `busy` a spinner stands in for the
// label.
Item {
    id: root

    property string text
    property color scrimColor: Theme.surface
    property real spacingLeft: 0
    property real spacingRight: 0
    property real buttonHeight: 56
    property real bottomPadding: 16
    property bool busy: false
    signal clicked()

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    implicitHeight: 8 + root.buttonHeight + root.bottomPadding

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(root.scrimColor.r, root.scrimColor.g, root.scrimColor.b, 0) }
            GradientStop { position: 0.5; color: root.scrimColor }
            GradientStop { position: 1; color: root.scrimColor }
        }
    }

    AppButton {
        id: button
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: root.spacingLeft + 16
        anchors.rightMargin: root.spacingRight + 16
        anchors.bottomMargin: root.bottomPadding
        height: root.buttonHeight
        text: root.busy ? "" : root.text
        Accessible.name: root.text
        labelFont: Theme.titleLarge.font
        labelLineHeight: Theme.titleLarge.lineHeight
        containerColor: Theme.dark ? Theme.primaryContainer : Theme.primary
        labelColor: Theme.dark ? Theme.onPrimaryContainer : Theme.onPrimary
        onClicked: root.clicked()

        ProgressArc {
            anchors.centerIn: parent
            width: 24
            height: 24
            visible: root.busy
            color: button.contentColor
            strokeWidth: 3
            span: 0.75

            RotationAnimation on rotation {
                running: root.busy && Theme.durationScale > 0
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
            }
        }
    }
}
