import QtQuick
import Pelmora.Ui

// One open route: a page over the ones below it, or a sheet or dialog over a scrim.
// Its view comes from a file or a component; the view's closeRequested(result) closes
// the route with that result. Pages slide in from the trailing edge (or fade in), and a
// drag from the leading edge takes them back; sheets rise from the bottom, dialogs fade.
// A sliding page moves the page beneath it a third aside, towards the leading edge, as
// far as it covers it. A closed route plays its way in backwards before the host lets
// its item go.
Item {
    id: view
    objectName: "route"

    required property int routeId
    required property int kind
    required property url sourceUrl
    required property Component sourceComponent
    required property var routeProperties
    required property int transition
    required property bool closing
    property UiHost host
    property QtObject content: null
    // The page (or home page) beneath a page; it has an asideShift of its own.
    property Item beneath: null
    // Set by a sliding page above this one.
    property real asideShift: 0
    readonly property bool isPage: view.kind === UiHost.Page
    readonly property bool slides: view.isPage && view.transition === UiHost.Slide
    readonly property bool rises: view.kind === UiHost.Sheet && view.transition !== UiHost.NoTransition
    readonly property bool fades: !view.slides && !view.rises && view.transition !== UiHost.NoTransition
    readonly property real trailingSign: view.LayoutMirroring.enabled ? -1 : 1
    readonly property int slideDuration: Theme.duration(300)
    readonly property int fadeDuration: view.isPage ? Theme.duration(300) : Theme.duration(150)
    readonly property int sheetDuration: Theme.duration(250)
    readonly property real asideShare: 1 / 3
    // How far this page covers the one beneath: 0 off screen, 1 in place.
    readonly property real coverShare: view.slides ? 1 - Math.abs(frame.x) / Math.max(1, view.width) : 0

    signal closeRequested(var result)

    function build(): void {
        if (view.sourceComponent) {
            view.content = view.sourceComponent.createObject(holder, view.routeProperties)
        } else {
            loader.setSource(view.sourceUrl, view.routeProperties)
        }
    }

    function enter(): void {
        if (view.slides) {
            slide.from = view.trailingSign * view.width
            slide.to = 0
            slide.start()
        } else if (view.rises) {
            rise.from = view.height
            rise.to = 0
            rise.start()
        } else if (view.fades) {
            fade.from = 0
            fade.to = 1
            fade.start()
        }
    }

    // Back the way it came, from wherever it is now (a back-swipe leaves it half out).
    function leave(): void {
        slide.stop()
        rise.stop()
        fade.stop()
        settle.stop()
        if (view.slides) {
            slide.from = frame.x
            slide.to = view.trailingSign * view.width
            slide.start()
        } else if (view.rises) {
            rise.from = frame.y
            rise.to = view.height
            rise.start()
        } else if (view.fades) {
            fade.from = view.opacity
            fade.to = 0
            fade.start()
        } else {
            view.exited()
        }
    }

    function exited(): void {
        if (view.host) view.host.routeExited(view.routeId)
    }

    Component.onCompleted: {
        view.build()
        if (view.closing) view.leave()
        else view.enter()
    }
    onClosingChanged: if (view.closing) view.leave()

    // Nothing beneath an open route takes taps; a leaving one lets them through.
    MouseArea {
        anchors.fill: parent
        enabled: !view.closing
    }

    Rectangle {
        id: scrim
        anchors.fill: parent
        visible: !view.isPage
        color: Theme.scrim
        opacity: view.rises ? 0.32 * (1 - frame.y / Math.max(1, view.height)) : 0.32
    }

    Item {
        id: frame
        objectName: "routeFrame"
        width: view.width
        height: view.height
        enabled: !view.closing
        transform: Translate { x: view.asideShift }

        Rectangle {
            anchors.fill: parent
            visible: view.isPage
            color: Theme.surface
        }

        Item {
            id: holder
            anchors.fill: parent
        }

        Loader {
            id: loader
            anchors.fill: parent
            onLoaded: view.content = loader.item
        }
    }

    // The back-swipe: a drag from the leading edge past a third of the width pops;
    // short of it the page goes back into place.
    MouseArea {
        id: edge
        property real startX: 0
        width: 24
        height: parent.height
        anchors.left: parent.left
        enabled: view.isPage && !view.closing
        preventStealing: true
        onPressed: (mouse) => {
            settle.stop()
            edge.startX = mouse.x
        }
        onPositionChanged: (mouse) => { frame.x = Math.max(0, view.trailingSign * (mouse.x - edge.startX)) * view.trailingSign }
        onReleased: {
            if (Math.abs(frame.x) > view.width / 3) {
                view.closeRequested(undefined)
            } else {
                settle.start()
            }
        }
        onCanceled: settle.start()
    }

    NumberAnimation {
        id: slide
        target: frame
        property: "x"
        duration: view.slideDuration
        easing.type: Easing.OutCubic
        onFinished: if (view.closing) view.exited()
    }

    NumberAnimation {
        id: rise
        target: frame
        property: "y"
        duration: view.sheetDuration
        easing.type: Easing.OutCubic
        onFinished: if (view.closing) view.exited()
    }

    NumberAnimation {
        id: fade
        target: view
        property: "opacity"
        duration: view.fadeDuration
        onFinished: if (view.closing) view.exited()
    }

    NumberAnimation {
        id: settle
        target: frame
        property: "x"
        to: 0
        duration: view.slideDuration
        easing.type: Easing.OutCubic
    }

    Binding {
        target: view.beneath
        property: "asideShift"
        value: -view.trailingSign * view.width * view.asideShare * view.coverShare
        when: view.beneath !== null && view.slides
    }

    Connections {
        target: view.content
        ignoreUnknownSignals: true
        function onCloseRequested(result: var): void { view.closeRequested(result) }
        // A view whose subject is gone leaves on its own, and only it.
        function onWithdrawRequested(): void { if (view.host) view.host.withdrawRoute(view.routeId) }
    }

    onCloseRequested: (result) => { if (view.host && !view.closing) view.host.closeRoute(view.routeId, result) }
}
