import QtQuick
import Pelmora.Ui

// The welcome pages' language choice: the current language by its own name.
AppButton {
    id: control

    property LanguageOptionsModel languages: null

    filled: false
    text: Glyph.language.length > 0 ? Texts.languageName : ""
    Accessible.name: Texts.language
    enabled: control.languages !== null
}
