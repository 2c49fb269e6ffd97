import QtQuick
import Pelmora.Ui

// A locale's badge: its short code on the primary colour. Left to right whatever the
// layout, as codes are Latin letters.
Rectangle {
    id: badge

    property string code
    property real size: 32

    width: badge.size
    height: badge.size
    radius: 10
    color: Theme.primary

    PlainLabel {
        anchors.fill: parent
        LayoutMirroring.enabled: false
        text: badge.code
        color: Theme.onPrimary
        font: Qt.font({ family: Theme.bodyMedium.font.family, weight: Font.Bold,
                        pixelSize: badge.code.length < 2 ? 17.92 : 12.8 })
        lineHeight: 1.0
        maximumLineCount: 2
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
