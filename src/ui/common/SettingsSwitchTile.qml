import QtQuick
import Pelmora.Ui

// A settings row with a switch: a tap on the row or the switch asks for the other
// value through changeRequested; the owner decides and sets `value`.
ListTile {
    id: tile

    property bool value: false
    signal changeRequested(bool value)

    onClicked: tile.changeRequested(!tile.value)

    trailing: AppSwitch {
        id: toggle
        text: tile.text
        checked: tile.value
        // The switch shows the owner's value, not its own toggle.
        onToggled: {
            toggle.checked = Qt.binding(() => tile.value)
            tile.changeRequested(!tile.value)
        }
    }
}
