import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// A linear progress bar; indeterminate shows a band running along the track.
T.ProgressBar {
    id: control

    implicitWidth: 200
    implicitHeight: 4

    background: Rectangle {
        radius: 2
        color: Theme.surfaceContainerHighest
    }

    contentItem: Item {
        clip: true

        Rectangle {
            x: control.mirrored ? parent.width - width : 0
            width: parent.width * control.visualPosition
            height: parent.height
            radius: 2
            color: Theme.primary
            visible: !control.indeterminate
        }

        Rectangle {
            width: parent.width / 3
            height: parent.height
            radius: 2
            color: Theme.primary
            visible: control.indeterminate

            NumberAnimation on x {
                running: control.indeterminate && control.visible && Theme.durationScale > 0
                from: -control.availableWidth / 3
                to: control.availableWidth
                duration: 1500
                loops: Animation.Infinite
            }
        }
    }
}
