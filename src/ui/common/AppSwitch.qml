import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The on/off switch; its text is its name for screen readers and is not drawn, as
// the row that holds it shows the title.
T.Switch {
    id: control

    implicitWidth: 52 + leftPadding + rightPadding
    implicitHeight: 32 + topPadding + bottomPadding
    padding: 0
    Accessible.name: control.text
    // A toggle from the accessibility bus acts like a click.
    Accessible.onPressAction: control.activate()
    Accessible.onToggleAction: control.activate()

    function activate() {
        control.toggle()
        control.toggled()
    }

    indicator: Rectangle {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        width: 52
        height: 32
        radius: 16
        color: control.checked ? Theme.primary : Theme.surfaceContainerHighest
        border.width: control.checked ? 0 : 2
        border.color: Theme.outline
        opacity: control.enabled ? 1 : 0.38
        Behavior on color { ColorAnimation { duration: Theme.duration(150) } }

        Rectangle {
            readonly property real size: control.checked || control.down ? 24 : 16
            width: size
            height: size
            radius: size / 2
            y: (parent.height - height) / 2
            x: control.checked !== control.mirrored ? parent.width - width - (32 - size) / 2
                                                    : (32 - size) / 2
            color: control.checked ? Theme.onPrimary : Theme.outline
            Behavior on x { NumberAnimation { duration: Theme.duration(150) } }
        }
    }
}
