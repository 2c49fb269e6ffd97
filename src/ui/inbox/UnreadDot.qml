import QtQuick
import Pelmora.Ui

// The small filled dot of an unread entry; it fades rather than vanishing and never
// takes input. Not `animated`, it shows the entry's state at once (a view taken up for
// another entry).
Rectangle {
    id: dot

    property bool unread: false
    property bool animated: true

    implicitWidth: 6
    implicitHeight: 6
    radius: 3
    color: Theme.error
    opacity: dot.unread ? 1 : 0
    Behavior on opacity {
        enabled: dot.animated
        NumberAnimation { duration: Theme.duration(350) }
    }
}
