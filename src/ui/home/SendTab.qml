import QtQuick
import Pelmora.Ui

// The send tab's place on the home page.
TabPlaceholder {
    title: Texts.send
}
