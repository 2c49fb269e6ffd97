pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The theme row: three buttons, light, system and dark; a tap elsewhere on the row
// moves on to the next mode. It only asks; its owner stores the mode.
ListTile {
    id: row

    // The position of the current mode among the buttons.
    property int value: 1
    property string valueName
    readonly property list<string> names: [Texts.lightLabel, Texts.systemLabel, Texts.darkLabel]
    readonly property list<string> glyphs: [Glyph.lightMode, Glyph.systemMode, Glyph.darkMode]
    signal selected(int index)
    signal cycled()

    text: Texts.theme
    subtitle: row.valueName
    subtitleLines: 1
    glyph: Glyph.brightness
    onClicked: row.cycled()

    trailing: Row {
        spacing: 4

        Repeater {
            model: 3

            delegate: T.Button {
                id: choice
                required property int index
                readonly property bool chosen: choice.index === row.value

                implicitWidth: 44
                implicitHeight: 40
                checkable: false
                Accessible.role: Accessible.RadioButton
                Accessible.name: row.names[choice.index]
                Accessible.checkable: true
                Accessible.checked: choice.chosen
                Accessible.onPressAction: choice.clicked()
                Accessible.onToggleAction: choice.clicked()
                onClicked: row.selected(choice.index)

                AppToolTip {
                    visible: choice.hovered
                    text: row.names[choice.index]
                }

                contentItem: GlyphLabel {
                    glyph: row.glyphs[choice.index]
                    size: 20
                    color: choice.chosen ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
                }

                background: Rectangle {
                    radius: height / 2
                    color: choice.chosen ? Theme.secondaryContainer
                        : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b,
                                  choice.down ? 0.12 : choice.hovered ? 0.08 : 0)
                    border.width: 1
                    border.color: choice.chosen ? Theme.secondaryContainer : Theme.outlineVariant
                }
            }
        }
    }
}
