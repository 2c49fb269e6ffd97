import QtQuick
import Pelmora.Ui

// The frame of every bottom sheet, filling the height it is given: a panel at the
// bottom, centred and at most maxWidth wide, with rounded top corners, an optional
// header (title, message) and the body. A tap beside the panel asks to close without
// a result; a panel taller than the window scrolls.
Item {
    id: root

    property string title
    property string message
    property real maxWidth: 440
    property bool danger: false
    property real paddingLeft: 16
    property real paddingTop: 16
    property real paddingRight: 16
    property real paddingBottom: 16
    default property alias body: bodyHolder.data
    readonly property bool hasHeader: root.title.length > 0 || root.message.length > 0
    readonly property color headerColor: root.danger ? Theme.onErrorContainer : Theme.onSurface
    signal closeRequested(var result)

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, panel.height)
        boundsBehavior: Flickable.StopAtBounds

        MouseArea {
            width: scroller.contentWidth
            height: scroller.contentHeight
            onClicked: root.closeRequested(undefined)
        }

        Item {
            id: panel
            x: (scroller.width - width) / 2
            y: scroller.contentHeight - height
            width: Math.min(root.maxWidth, scroller.width)
            height: column.implicitHeight
            clip: true

            // Only the top corners are round: the rounding below lies outside the clip.
            Rectangle {
                width: parent.width
                height: parent.height + radius
                radius: 24
                color: root.danger ? Theme.errorContainer : Theme.surfaceContainerLow
            }

            // Taps on the panel stay on the panel.
            MouseArea { anchors.fill: parent }

            Column {
                id: column
                width: parent.width
                topPadding: root.hasHeader ? root.paddingTop : 0

                PlainLabel {
                    x: root.paddingLeft
                    width: column.width - root.paddingLeft - root.paddingRight
                    visible: root.title.length > 0
                    text: root.title
                    color: root.headerColor
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    font: Qt.font({ family: Theme.headlineSmall.font.family,
                                    pixelSize: Theme.headlineSmall.font.pixelSize,
                                    weight: Font.Bold })
                    lineHeight: Theme.headlineSmall.lineHeight
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }

                PlainLabel {
                    x: root.paddingLeft + 10
                    width: column.width - root.paddingLeft - root.paddingRight - 20
                    topPadding: 16
                    bottomPadding: 20
                    visible: root.message.length > 0
                    text: root.message
                    color: root.headerColor
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font: Theme.bodyLarge.font
                    lineHeight: Theme.bodyLarge.lineHeight
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }

                Item {
                    id: bodyHolder
                    x: root.paddingLeft
                    width: column.width - root.paddingLeft - root.paddingRight
                    height: childrenRect.height + (root.hasHeader ? 0 : root.paddingTop) + root.paddingBottom
                }
            }
        }
    }
}
