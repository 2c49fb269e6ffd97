import QtQuick
import Pelmora.Ui

// The screen gradient alone, over the whole window.
BackdropPainter {
    id: fill

    areaSize: Qt.size(fill.width, fill.height)
    primaryColor: Theme.primary
    surfaceColor: Theme.surface
    secondaryColor: Theme.secondary
    dark: Theme.dark
    rightToLeft: fill.LayoutMirroring.enabled
}
