import QtQuick
import Pelmora.Ui

// Lies over the home page, which is built beneath it all along: the welcome pages
// until they are finished, then they fade away over 500 ms.
Item {
    id: gate

    property WelcomeGateModel model: null
    readonly property bool shown: gate.model !== null && gate.model.showWelcome

    visible: loader.status !== Loader.Null

    function load(): void {
        if (!gate.shown || loader.status !== Loader.Null) return
        loader.opacity = 1
        loader.setSource(Qt.resolvedUrl("WelcomeScreen.qml"), { model: gate.model.screen })
    }

    Component.onCompleted: gate.load()
    onShownChanged: {
        if (gate.shown) {
            gate.load()
        } else {
            fade.restart()
        }
    }

    Loader {
        id: loader
        anchors.fill: parent
    }

    NumberAnimation {
        id: fade
        target: loader
        property: "opacity"
        from: 1
        to: 0
        duration: Theme.duration(500)
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        onFinished: loader.source = ""
    }
}
