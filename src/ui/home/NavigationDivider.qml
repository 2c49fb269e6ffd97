import QtQuick
import Pelmora.Ui

// The navigation's divider: 36 high, indented 28 on both sides.
Item {
    width: parent ? parent.width : 0
    height: 36

    Rectangle {
        x: 28
        width: parent.width - 56
        height: 1
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.outlineVariant
    }
}
