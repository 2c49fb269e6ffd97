import QtQuick
import Pelmora.Ui

// The inbox tab's place on the home page.
TabPlaceholder {
    title: Texts.inbox
}
