import QtQuick
import Pelmora.Ui

// The devices tab's place on the home page.
TabPlaceholder {
    title: Texts.devicesTitle
}
