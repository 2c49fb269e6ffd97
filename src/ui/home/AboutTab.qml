import QtQuick
import Pelmora.Ui

// The about tab's place on the home page.
TabPlaceholder {
    title: Texts.about
}
