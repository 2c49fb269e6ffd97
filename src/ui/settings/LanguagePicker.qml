pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The compact language choice: a button showing the chosen locale (or, while none is
// chosen, the one shown now) that opens the list of the 22 locales. It only reports a
// choice; the screen that shows it decides what the choice does.
T.AbstractButton {
    id: control

    // The chosen locale's tag, empty while the system's language is followed.
    property string value
    signal selected(string tag)

    readonly property int shownRow: locales.rowOfTag(control.value.length > 0 ? control.value : locales.currentTag)
    // The name may take the width offered less the badge, the gaps and the arrow.
    property real maxWidth: parent ? parent.width : 360
    readonly property real nameWidth: Math.max(0, control.maxWidth - 92)

    padding: 8
    leftPadding: 12
    rightPadding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    Accessible.role: Accessible.ComboBox
    Accessible.name: Texts.language
    Accessible.description: locales.nameAt(control.shownRow)
    // Qt 6.4's templates ignore a press from the accessibility bus.
    Accessible.onPressAction: control.clicked()
    onClicked: menu.open()

    LanguagePickerModel { id: locales }

    AppToolTip {
        visible: control.hovered && !menu.visible
        text: Texts.language
    }

    contentItem: Row {
        spacing: 8

        LanguageEntry {
            anchors.verticalCenter: parent.verticalCenter
            code: locales.codeAt(control.shownRow)
            name: locales.nameAt(control.shownRow)
            nameWidth: control.nameWidth
            // A hint, not a choice, while the system's language is followed.
            opacity: control.value.length > 0 ? 1 : 0.7
        }

        GlyphLabel {
            anchors.verticalCenter: parent.verticalCenter
            glyph: Glyph.expandMore
        }
    }

    background: Rectangle {
        radius: 8
        color: Theme.onSurface
        opacity: control.down ? 0.12 : control.hovered || control.visualFocus ? 0.08 : 0
    }

    T.Popup {
        id: menu
        y: control.height
        width: Math.max(control.width, 240)
        height: Math.min(implicitContentHeight + topPadding + bottomPadding, 360)
        padding: 4
        modal: false
        focus: true
        closePolicy: T.Popup.CloseOnPressOutsideParent
        // The templates bring no transitions of their own.
        enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.duration(150) } }
        exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Theme.duration(100) } }

        background: Rectangle {
            radius: 8
            color: Theme.surfaceContainerHigh
        }

        contentItem: ListView {
            implicitHeight: contentHeight
            clip: true
            model: locales
            currentIndex: control.value.length > 0 ? control.shownRow : -1
            boundsBehavior: Flickable.StopAtBounds

            delegate: entryDelegate
        }
    }

    // Outside the popup's deferred content, so the rows may name themselves.
    Component {
        id: entryDelegate

        T.ItemDelegate {
            id: entry
            required property int index
            required property string tag
            required property string code
            required property string name

            width: ListView.view.width
            padding: 8
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            Accessible.name: entry.name
            Accessible.onPressAction: entry.clicked()
            highlighted: ListView.isCurrentItem
            onClicked: {
                menu.close()
                control.selected(entry.tag)
            }

            contentItem: LanguageEntry {
                code: entry.code
                name: entry.name
                nameWidth: Math.max(0, entry.availableWidth - 40)
            }

            background: Rectangle {
                radius: 4
                color: entry.highlighted ? Theme.secondaryContainer : Theme.onSurface
                opacity: entry.highlighted ? 1 : entry.down ? 0.12 : entry.hovered ? 0.08 : 0
            }
        }
    }
}
