import QtQuick
import Pelmora.Ui

// The running receive session's progress card; a tap asks whether to cancel it. It
// grows in and shrinks out, showing the last numbers while it goes.
Item {
    id: root

    required property InboxModel model
    property real insetLeft: 16
    property real insetRight: 16
    property inboxReceiveCard shown
    readonly property bool present: root.model.receiveCard.present

    function follow(): void {
        if (root.model.receiveCard.present) root.shown = root.model.receiveCard
    }

    implicitHeight: root.present ? view.implicitHeight + 24 : 0
    clip: true
    Behavior on implicitHeight {
        NumberAnimation { duration: Theme.duration(500); easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
    }
    Component.onCompleted: root.follow()

    Connections {
        target: root.model
        function onReceiveCardChanged(): void { root.follow() }
    }

    TransferProgressView {
        id: view
        x: root.insetLeft
        y: 8
        width: Math.max(0, root.width - root.insetLeft - root.insetRight)
        visible: root.height > 0
        enabled: root.present
        name: ViewHelpers.displayPeerText(root.shown.senderName)
        glyph: root.shown.senderGlyph
        paired: true
        transferring: true
        fraction: root.shown.fraction
        fileCountText: root.shown.fileCountText
        percentText: root.shown.percentText
        remainingText: root.shown.remainingText
        bytesText: root.shown.bytesText
        // Said as what a tap does, and apart from the sender's chip of the same name.
        Accessible.name: Texts.cancelUpload + ": " + view.name
        onClicked: root.model.cancelReceive(root.shown.sessionId)
    }
}
