import QtQuick
import Pelmora.Ui

// The small filled dot of an unread entry; it fades rather than vanishing and never
// takes input.
Rectangle {
    id: dot

    property bool unread: false

    implicitWidth: 6
    implicitHeight: 6
    radius: 3
    color: Theme.error
    opacity: dot.unread ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: Theme.duration(350) } }
}
