import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The main window's content: the five tabs with a side navigation on wide windows, or
// an app bar, a drawer and a bottom bar on narrow ones; the tab's floating button; and
// over all of it the drop region for files from other applications.
Item {
    id: page

    required property HomePageModel model
    // Each tab is built once its model is handed in.
    property TabModels tabs: null
    property bool dropHovering: false
    // The snack bar over the bottom of the page: the floating button rises above it.
    property real snackBarHeight: 0
    readonly property real bottomBarHeight: bottomBar.visible ? bottomBar.height : 0
    readonly property bool narrow: page.model.narrow

    // Escape closes the drawer before anything else.
    function closeDrawer(): bool {
        if (!drawer.opened) return false
        drawer.close()
        return true
    }

    Binding {
        target: page.model
        property: "windowWidth"
        value: page.ResponsiveLayout.windowWidth
    }

    BackgroundFill {
        anchors.fill: parent
    }

    HomeNavigationRail {
        id: rail
        visible: !page.narrow
        width: 220
        height: parent.height
        anchors.left: parent.left
        model: page.model
        areaSize: Qt.size(page.width, page.height)
        offsetX: page.LayoutMirroring.enabled ? Math.max(0, page.width - rail.width) : 0
    }

    HomeAppBar {
        id: appBar
        visible: page.narrow
        width: parent.width
        title: page.model.tabLabel
        serverError: page.model.serverError
        onMenuClicked: drawer.open()
        onSettingsClicked: page.model.onDestinationSelected(HomeTab.Settings, true)
        onRestartClicked: page.model.restartServer()
    }

    Item {
        id: pageArea
        anchors.left: page.narrow ? parent.left : rail.right
        anchors.right: parent.right
        anchors.top: page.narrow ? appBar.bottom : parent.top
        anchors.bottom: page.narrow ? bottomBar.top : parent.bottom

        // Inbox and send keep their state across tab switches; the others are built
        // when shown. A tab whose model is not handed in is not built.
        // The inbox is built once start-up is done (or when shown before) and kept from
        // then on: built with the window, its views made the rows of a long history before
        // the first frame and the server's start.
        Loader {
            id: inboxLoader
            readonly property bool shown: page.model.tab === HomeTab.Inbox
            property bool built: false
            anchors.fill: parent
            visible: inboxLoader.shown
            active: (inboxLoader.built || inboxLoader.shown || page.model.startupDone) && page.tabs !== null
                && page.tabs.inbox !== null
            onShownChanged: if (inboxLoader.shown) inboxLoader.built = true
            Component.onCompleted: inboxLoader.setSource("InboxTab.qml", { model: Qt.binding(() => page.tabs.inbox) })
        }

        // The send tab takes its model at creation, once it is handed in.
        Loader {
            id: sendLoader
            readonly property SendTabModel tabModel: page.tabs !== null ? page.tabs.send : null
            function build(): void {
                if (sendLoader.tabModel !== null && sendLoader.item === null) {
                    sendLoader.setSource("SendTab.qml", { model: sendLoader.tabModel })
                }
            }
            anchors.fill: parent
            visible: page.model.tab === HomeTab.Send
            onTabModelChanged: sendLoader.build()
            Component.onCompleted: sendLoader.build()
        }

        Loader {
            id: devicesTab
            anchors.fill: parent
            active: page.model.tab === HomeTab.Devices && page.tabs !== null && page.tabs.devices !== null
            // The tab's model is a required property: it is handed in as the tab loads.
            function load() {
                if (devicesTab.active) devicesTab.setSource("DevicesTab.qml", { model: page.tabs.devices })
            }
            onActiveChanged: devicesTab.load()
            Component.onCompleted: devicesTab.load()
        }

        Loader {
            id: settingsTab
            anchors.fill: parent
            active: page.model.tab === HomeTab.Settings && page.tabs !== null && page.tabs.settings !== null
            // The page's model is a required property: it is handed in as the page loads.
            function load() {
                if (settingsTab.active) settingsTab.setSource("SettingsPage.qml", { model: page.tabs.settings })
            }
            onActiveChanged: settingsTab.load()
            Component.onCompleted: settingsTab.load()
        }

        // Made from its file with its model: an inline component could not be handed it
        // without binding the whole page's components.
        Loader {
            id: aboutLoader
            anchors.fill: parent
            active: page.model.tab === HomeTab.About && page.tabs !== null && page.tabs.about !== null
            onActiveChanged: {
                if (aboutLoader.active) aboutLoader.setSource(Qt.resolvedUrl("AboutTab.qml"), { model: page.tabs.about })
            }
        }

        // The about page's icon stays decoded from the start, so the page shows at once.
        Image {
            visible: false
            asynchronous: true
            source: page.tabs !== null && page.tabs.about !== null ? page.tabs.about.iconSource(Screen.devicePixelRatio) : ""
        }

        DropOverlay {
            objectName: "dropOverlay"
            anchors.fill: parent
            visible: page.dropHovering
        }
    }

    HomeBottomBar {
        id: bottomBar
        visible: page.narrow
        width: parent.width
        height: page.narrow ? implicitHeight : 0
        anchors.bottom: parent.bottom
        model: page.model
    }

    FloatingActionButton {
        objectName: "floatingActionButton"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.bottom: page.narrow ? bottomBar.top : parent.bottom
        anchors.bottomMargin: 16 + page.snackBarHeight
        visible: page.model.fabVisible
        glyph: page.model.fabGlyph
        toolTip: page.model.fabToolTip
        mirrorGlyph: page.model.fabMirrored
        onClicked: page.model.pressFab()
    }

    T.Drawer {
        id: drawer
        width: Math.min(300, page.width - 56)
        height: page.height
        // Leading edge: the right one in right-to-left layouts.
        edge: page.LayoutMirroring.enabled ? Qt.RightEdge : Qt.LeftEdge
        interactive: page.narrow
        // The application root's Escape closes it, before any route.
        closePolicy: T.Popup.CloseOnPressOutside
        // The templates bring no transitions, and without one the drawer's position
        // never leaves 0: it would open off-screen.
        enter: Transition { NumberAnimation { property: "position"; to: 1; duration: Theme.duration(250); easing.type: Easing.OutCubic } }
        exit: Transition { NumberAnimation { property: "position"; to: 0; duration: Theme.duration(200); easing.type: Easing.InCubic } }

        T.Overlay.modal: Rectangle {
            color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.32)
        }

        background: Rectangle {
            color: Theme.surfaceContainerLow
        }

        contentItem: HomeNavigationList {
            model: page.model
            drawerForm: true
            onSelected: (index) => {
                drawer.close()
                page.model.onDestinationSelected(index, true)
            }
        }
    }

    // Files from other applications; our own drags carry a type of their own and are
    // refused, as is anything that is not a local file.
    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: (drag) => {
            const copy = page.model.offersCopy(drag.formats, drag.urls)
            if (copy) {
                drag.accept(Qt.CopyAction)
            } else {
                drag.accepted = false
            }
            page.dropHovering = copy
        }
        onExited: page.dropHovering = false
        onDropped: (drop) => {
            page.dropHovering = false
            if (!page.model.offersCopy(drop.formats, drop.urls)) return
            drop.accept(Qt.CopyAction)
            page.model.drop(drop.urls)
        }
    }
}
