import QtQuick
import Pelmora.Ui

// The side navigation of wide windows: the screen gradient over the surface, in window
// coordinates so it joins the page's, and a faint line on the trailing edge.
Item {
    id: rail

    required property HomePageModel model
    property size areaSize
    property real offsetX: 0

    GradientBackdrop {
        anchors.fill: parent
        areaSize: rail.areaSize
        offsetX: rail.offsetX
    }

    HomeNavigationList {
        anchors.fill: parent
        model: rail.model
        onSelected: (index) => rail.model.onDestinationSelected(index, false)
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.outlineVariant
        opacity: 0.5
    }
}
