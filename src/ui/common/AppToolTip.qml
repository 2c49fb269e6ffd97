import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The short hint over a control, in the inverse colours.
T.ToolTip {
    id: tip

    property real maxTextWidth: 300
    // A hint opened by a tap closes on a tap.
    property bool closeOnTap: false

    padding: 8
    margins: 8
    delay: 500
    implicitWidth: Math.min(tip.maxTextWidth, implicitContentWidth) + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: PlainLabel {
        text: tip.text
        color: Theme.inverseOnSurface
        font: Theme.bodySmall.font
        lineHeight: Theme.bodySmall.lineHeight
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignTop
    }

    background: Rectangle {
        color: Theme.inverseSurface
        radius: 4

        MouseArea {
            anchors.fill: parent
            enabled: tip.closeOnTap
            onClicked: tip.close()
        }
    }
}
