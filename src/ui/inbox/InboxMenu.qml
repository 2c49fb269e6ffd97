import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The inbox's popup menus: a column of InboxMenuItem rows on a surface, opening and
// closing at once (the templates bring no transition).
T.Menu {
    id: menu

    padding: 8
    implicitWidth: 216
    implicitHeight: menu.implicitContentHeight + menu.topPadding + menu.bottomPadding

    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: false
    }

    background: Rectangle {
        color: Theme.surfaceContainer
        radius: 4

        ElevationShadow {
            z: -1
            anchors.fill: parent
            anchors.margins: -spread
            elevation: 3
            radius: 4
            color: Theme.shadow
        }
    }
}
