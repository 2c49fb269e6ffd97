pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The top of the view tree, created hidden: the window with the home page, the open
// routes (pages, sheets, dialogs) above it, the one snack bar, and the keys that work
// everywhere. Mirrored for right-to-left languages, following a change of language.
T.ApplicationWindow {
    id: root

    required property UiHost host
    required property HomePageModel home
    required property TabModels tabs
    // None: the home page alone.
    property WelcomeGateModel welcome: null

    visible: false
    width: 1000
    height: 700
    title: Texts.productName
    color: Theme.surface
    font: Theme.bodyMedium.font
    LayoutMirroring.enabled: root.host.rightToLeft
    LayoutMirroring.childrenInherit: true

    HomePage {
        id: homePage
        objectName: "homePage"
        // Set by the first page over it while it slides.
        property real asideShift: 0
        anchors.fill: parent
        model: root.home
        tabs: root.tabs
        snackBarHeight: snackBar.visible && root.host.routeCount === 0 ? snackBar.height : 0
        transform: Translate { x: homePage.asideShift }
    }

    WelcomeGate {
        objectName: "welcomeGate"
        anchors.fill: parent
        model: root.welcome
    }

    Item {
        anchors.fill: parent

        Repeater {
            id: routeViews
            model: root.host.routes
            // A page moves the nearest page beneath it aside, or else the home page.
            onItemAdded: (index, item) => {
                const added = item as RouteView
                if (!added || !added.isPage) return
                for (let below = index - 1; below >= 0; --below) {
                    const view = routeViews.itemAt(below) as RouteView
                    if (view && view.isPage) {
                        added.beneath = view
                        return
                    }
                }
                added.beneath = homePage
            }

            RouteView {
                anchors.fill: parent
                host: root.host
            }
        }
    }

    AppSnackBar {
        id: snackBar
        objectName: "snackBar"
        anchors.bottom: parent.bottom
        // Above the home page's bottom bar, which it would hide; over a route it keeps
        // the window's foot, where a page or a sheet has its own.
        anchors.bottomMargin: root.host.routeCount === 0 ? homePage.bottomBarHeight : 0
        width: parent.width
        visible: root.host.snackBarVisible
        text: root.host.snackBarText
        glyph: root.host.snackBarGlyph
        actionLabel: root.host.snackBarActionLabel
        showCloseIcon: root.host.snackBarShowsClose
        color: root.host.snackBarIsError ? Theme.error : Theme.inverseSurface
        textColor: root.host.snackBarIsError ? Theme.onError : Theme.inverseOnSurface
        glyphColor: root.host.snackBarIsError ? Theme.onError : Theme.inverseOnSurface
        onActionTriggered: root.host.triggerSnackBarAction()
        onCloseClicked: root.host.dismissSnackBar()
    }

    // The drawer first, then the top route; on the home page alone nothing happens.
    Shortcut {
        sequence: "Escape"
        onActivated: {
            if (!homePage.closeDrawer()) root.host.closeCurrentRoute()
        }
    }

    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: root.host.quitRequested()
    }

    Shortcut {
        sequence: "Select"
        onActivated: root.host.activateFocusedControl(root.activeFocusItem)
    }
}
