import QtQuick
import Pelmora.Ui

// The frame of every dialog, filling the modal layer: a panel in the middle with the
// title and the content (scrolling together when they do not fit) and the actions
// at the end. A tap beside the panel asks to close without a result.
// The standard answers end the actions: an outlined Cancel while `cancelable`, then the
// filled confirm button (Confirm unless `confirmText` says otherwise) while
// `confirmable`. They only signal: each dialog says what its answer does.
Item {
    id: root

    property string title
    default property alias content: contentHolder.data
    // Buttons of the dialog's own, before the standard answers.
    property alias actions: ownActions.data
    property bool cancelable: false
    property bool confirmable: false
    property string confirmText: Texts.confirmLabel
    property bool confirmEnabled: true
    readonly property alias confirmButton: confirmButton
    // The distance from the window's edges.
    property real insetHorizontal: 40
    property real insetVertical: 24
    // Between the panel's edge and what it holds, on every side.
    property real padding: 24
    readonly property real maxTextWidth: 372
    signal closeRequested(var result)
    signal cancelled()
    signal confirmed()

    MouseArea {
        anchors.fill: parent
        onClicked: root.closeRequested(undefined)
    }

    Rectangle {
        id: panel
        readonly property real padding: root.padding

        anchors.centerIn: parent
        width: Math.min(root.width - 2 * root.insetHorizontal, root.maxTextWidth + 2 * panel.padding)
        height: Math.min(root.height - 2 * root.insetVertical,
                         scroller.contentHeight + actionRow.height + 3 * panel.padding)
        radius: 28
        color: Theme.surfaceContainer

        ElevationShadow {
            z: -1
            anchors.fill: parent
            anchors.margins: -spread
            elevation: 6
            radius: panel.radius
            color: Theme.shadow
        }

        // Taps on the panel stay on the panel.
        MouseArea { anchors.fill: parent }

        Flickable {
            id: scroller
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: actionRow.top
            anchors.margins: panel.padding
            // Only while it scrolls: a last line of tall script (Arabic) reaches below
            // its line box and would lose its lower marks.
            clip: scroller.contentHeight > scroller.height
            contentWidth: width
            contentHeight: texts.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: texts
                width: scroller.width
                spacing: 16

                PlainLabel {
                    width: parent.width
                    visible: root.title.length > 0
                    text: root.title
                    font: Theme.headlineSmall.font
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    lineHeight: Theme.headlineSmall.lineHeight
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }
                Item {
                    id: contentHolder
                    width: parent.width
                    implicitHeight: childrenRect.height
                }
            }
        }

        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: panel.padding
            spacing: 8

            Row {
                id: ownActions
                visible: ownActions.children.length > 0
                spacing: 8
            }

            AppButton {
                visible: root.cancelable
                filled: false
                text: Texts.cancelLabel
                onClicked: root.cancelled()
            }

            AppButton {
                id: confirmButton
                visible: root.confirmable
                text: root.confirmText
                enabled: root.confirmEnabled
                onClicked: root.confirmed()
            }
        }
    }
}
