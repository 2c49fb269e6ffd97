import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// An information glyph whose tap shows `text` 30 pixels below it (above when there is
// no room); a tap on the hint closes it.
T.AbstractButton {
    id: control

    padding: 4
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.role: Accessible.Button
    Accessible.name: control.text
    // Qt 6.4's templates ignore a press from the accessibility bus.
    Accessible.onPressAction: control.clicked()
    onClicked: hint.visible = !hint.visible

    contentItem: GlyphLabel {
        glyph: Glyph.info
        size: 20
    }

    AppToolTip {
        id: hint
        text: control.text
        y: control.height + 30
        padding: 10
        delay: 0
        timeout: -1
        closeOnTap: true
        // A tap on the glyph itself toggles the hint; Escape is the host's, for every popup.
        closePolicy: T.Popup.CloseOnPressOutsideParent
    }
}
