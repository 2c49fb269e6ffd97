import QtQuick
import Pelmora.Ui

// A locale as the language picker lists it: the badge, then the locale's own name in
// at most two lines.
Row {
    id: entry

    property string code
    property string name
    property real nameWidth: 200

    spacing: 8

    LanguageOption {
        anchors.verticalCenter: parent.verticalCenter
        code: entry.code
    }

    PlainLabel {
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, entry.nameWidth)
        text: entry.name
        font: Theme.titleMedium.font
        lineHeight: Theme.titleMedium.lineHeight
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
    }
}
