import QtQuick
import Pelmora.Ui

// The screen gradient over a nearly opaque base, for bars and rails above scrolling
// content; `offsetX` is where it lies in the window, so the gradient joins the one
// behind the page.
BackdropPainter {
    id: backdrop

    offsetY: 0
    baseColor: Theme.surface
    opacity: Theme.dark ? 0.93 : 0.95
    primaryColor: Theme.primary
    surfaceColor: Theme.surface
    secondaryColor: Theme.secondary
    dark: Theme.dark
    rightToLeft: backdrop.LayoutMirroring.enabled
}
