import QtQuick
import Pelmora.Ui

// One open route: a page over the ones below it, or a sheet or dialog over a scrim.
// Its view comes from a file or a component; the view's closeRequested(result) closes
// the route with that result. Pages slide in from the trailing edge (or fade in), and a
// drag from the leading edge takes them back.
Item {
    id: view

    required property int routeId
    required property int kind
    required property url sourceUrl
    required property Component sourceComponent
    required property var routeProperties
    required property int transition
    property UiHost host
    property QtObject content: null
    readonly property bool isPage: view.kind === UiHost.Page
    readonly property real trailingSign: view.LayoutMirroring.enabled ? -1 : 1
    readonly property int slideDuration: Theme.duration(300)

    signal closeRequested(var result)

    function build(): void {
        if (view.sourceComponent) {
            view.content = view.sourceComponent.createObject(holder, view.routeProperties)
        } else {
            loader.setSource(view.sourceUrl, view.routeProperties)
        }
    }

    Component.onCompleted: {
        view.build()
        if (view.isPage && view.transition === UiHost.Slide) {
            slideIn.from = view.trailingSign * view.width
            slideIn.start()
        } else if (view.transition !== UiHost.NoTransition) {
            fadeIn.start()
        }
    }

    // Nothing beneath a route takes taps while it is open.
    MouseArea { anchors.fill: parent }

    Rectangle {
        anchors.fill: parent
        visible: !view.isPage
        color: Theme.scrim
        opacity: 0.32
    }

    Item {
        id: frame
        width: view.width
        height: view.height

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

    // The back-swipe: a drag from the leading edge past a third of the width pops.
    MouseArea {
        id: edge
        property real startX: 0
        width: 24
        height: parent.height
        anchors.left: parent.left
        enabled: view.isPage
        onPressed: (mouse) => { edge.startX = mouse.x }
        onPositionChanged: (mouse) => { frame.x = Math.max(0, view.trailingSign * (mouse.x - edge.startX)) * view.trailingSign }
        onReleased: {
            if (Math.abs(frame.x) > view.width / 3) {
                view.closeRequested(undefined)
            } else {
                frame.x = 0
            }
        }
    }

    NumberAnimation {
        id: slideIn
        target: frame
        property: "x"
        to: 0
        duration: view.slideDuration
        easing.type: Easing.OutCubic
    }

    NumberAnimation {
        id: fadeIn
        target: view
        property: "opacity"
        from: 0
        to: 1
        duration: view.isPage ? Theme.duration(300) : Theme.duration(150)
    }

    Connections {
        target: view.content
        ignoreUnknownSignals: true
        function onCloseRequested(result: var): void { view.closeRequested(result) }
        // A view whose subject is gone leaves on its own, and only it.
        function onWithdrawRequested(): void { if (view.host) view.host.withdrawRoute(view.routeId) }
    }

    onCloseRequested: (result) => { if (view.host) view.host.closeRoute(view.routeId, result) }
}
