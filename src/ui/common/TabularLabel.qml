pragma ComponentBehavior: Bound
import QtQuick
import Pelmora.Ui

// A short text of figures (a time) whose digits all take one width, so that such texts
// line up one under the other: what a font's tabular figures do, for any font.
Row {
    id: root

    property string text
    property font font: Theme.bodyMedium.font
    property real lineHeight: Theme.bodyMedium.lineHeight

    FontMetrics {
        id: metrics
        font: root.font
    }

    // The font is passed in so that the width follows it.
    readonly property real digitWidth: root.widestDigit(metrics.font)

    function widestDigit(font: font): real {
        var widest = 0
        for (var digit = 0; digit <= 9; ++digit) widest = Math.max(widest, metrics.advanceWidth(String(digit)))
        return font.pixelSize > 0 ? widest : 0
    }

    Repeater {
        model: Array.from(root.text)

        PlainLabel {
            required property string modelData
            width: "0123456789".includes(modelData) ? root.digitWidth : metrics.advanceWidth(modelData)
            text: modelData
            font: root.font
            lineHeight: root.lineHeight
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
