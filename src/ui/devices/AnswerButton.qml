import QtQuick
import Pelmora.Ui

// One of the pairing page's two large answers: a glyph and a label on one of the
// theme's fixed answer colours, as on every other device's pairing page.
AppButton {
    id: control

    property bool compact: false
    property string glyph

    labelColor: Theme.onAnswerContainer
    implicitWidth: control.compact ? 200 : 280
    implicitHeight: control.compact ? 70 : 100

    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 8

            GlyphLabel {
                anchors.verticalCenter: parent.verticalCenter
                glyph: control.glyph
                size: control.compact ? 28 : 40
                color: control.labelColor
            }
            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                color: control.labelColor
                font: control.compact ? Theme.titleMedium.font : Theme.titleLarge.font
                lineHeight: control.compact ? Theme.titleMedium.lineHeight : Theme.titleLarge.lineHeight
            }
        }
    }
}
