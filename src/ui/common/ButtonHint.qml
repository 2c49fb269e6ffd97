import QtQuick
import Pelmora.Ui

// A button's hint, made by the button only when it has one to give.
Item {
    id: holder

    // The button it speaks for.
    property Item target: holder.parent
    required property string text
    required property bool shown

    AppToolTip {
        parent: holder.target
        text: holder.text
        visible: holder.shown
    }
}
