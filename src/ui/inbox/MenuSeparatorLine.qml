import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// A 1-px line between menu rows, indented 12 px on both sides.
T.MenuSeparator {
    implicitWidth: 200
    implicitHeight: 1 + topPadding + bottomPadding
    leftPadding: 12
    rightPadding: 12
    topPadding: 4
    bottomPadding: 4

    contentItem: Rectangle {
        implicitHeight: 1
        color: Theme.outlineVariant
    }
}
