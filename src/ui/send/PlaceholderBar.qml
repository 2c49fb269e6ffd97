import QtQuick
import Pelmora.Ui

// A skeleton line as wide as `text` would be; the text itself stays invisible.
Rectangle {
    id: bar

    property string text
    property real fontSize: Theme.bodyMedium.font.pixelSize

    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight
    radius: 5

    PlainLabel {
        id: label
        x: 5
        text: bar.text
        color: "transparent"
        font: Qt.font({ family: Theme.bodyMedium.font.family, pixelSize: bar.fontSize })
        lineHeight: bar.fontSize * 1.2
    }
}
