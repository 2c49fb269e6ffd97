import QtQuick
import Pelmora.Ui

// Lies over the home page, which is built beneath it all along: the welcome pages
// until they are finished, then they fade away over 500 ms.
Item {
    id: gate

    property WelcomeGateModel model: null
    readonly property bool shown: gate.model !== null && gate.model.showWelcome

    visible: loader.active

    Loader {
        id: loader
        anchors.fill: parent
        active: gate.shown || fade.running
        opacity: 1
        sourceComponent: WelcomeScreen {
            model: gate.model.screen
        }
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
    }

    onShownChanged: {
        if (!gate.shown) fade.restart()
    }
}
