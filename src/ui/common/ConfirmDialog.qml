import QtQuick
import Pelmora.Ui

// The one-button confirmation sheet: the button closes with true, a tap beside the
// panel without a result. With `danger` sheet and button take the error colours.
OptionTile {
    id: sheet

    property string confirmLabel

    paddingBottom: 26

    AppButton {
        width: parent.width
        padding: 16
        danger: sheet.danger
        text: sheet.confirmLabel
        labelFont: Theme.bodyLarge.font
        labelLineHeight: Theme.bodyLarge.lineHeight
        onClicked: sheet.closeRequested(true)
    }
}
