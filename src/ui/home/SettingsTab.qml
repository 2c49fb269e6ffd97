import QtQuick
import Pelmora.Ui

// The settings tab's place on the home page.
TabPlaceholder {
    title: Texts.settings
}
