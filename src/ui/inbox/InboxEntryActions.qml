pragma ComponentBehavior: Bound
import QtQuick
import Pelmora.Ui

// The trailing control of an inbox entry: its menu (save, share, delete) or, in
// selection mode, its check button; the two cross-fade. The menu is made when it first
// opens, the check button when selection mode first comes: most entries scroll past
// without either.
Item {
    id: root

    property string fileName
    property bool selectionMode: false
    property bool selected: false
    // List rows have a vertical menu glyph, grid cells a horizontal one.
    property bool listRow: true
    signal saveRequested()
    signal shareRequested()
    signal deleteRequested()
    signal toggleRequested()
    // The menu opens: a view whose entry may change meanwhile holds on to the one it is for.
    signal menuOpened()
    property InboxMenu menu: null

    // The entry's view is put aside to show another entry: the menu must not stay open
    // over it, or its choice would act on that other entry.
    function closeMenu(): void {
        if (root.menu) root.menu.close()
    }

    implicitWidth: 48
    implicitHeight: 48

    IconButton {
        id: menuButton
        anchors.fill: parent
        padding: 8
        opacity: root.selectionMode ? 0 : 1
        visible: opacity > 0
        enabled: !root.selectionMode
        Behavior on opacity { NumberAnimation { duration: Theme.duration(350) } }
        glyph: root.listRow ? Glyph.more : Glyph.moreVertical
        iconColor: Theme.onSurfaceVariant
        // No tool tip; screen readers hear which file the menu is for.
        Accessible.name: Texts.menu + ": " + root.fileName
        onClicked: {
            if (!root.menu) root.menu = menuComponent.createObject(menuButton, { y: menuButton.height }) as InboxMenu
            root.menuOpened()
            root.menu.open()
        }
    }

    // The check button is made when selection mode first comes: most entries never
    // see it. Made as selection mode comes, it fades in while the menu button fades
    // out; made in selection mode (an entry arriving or coming into sight), it is there
    // at once.
    property IconButton check: null
    function makeCheck(fadeIn: bool): void {
        if (root.check) return
        root.check = checkComponent.createObject(root, { opacity: fadeIn ? 0 : 1 }) as IconButton
        root.check.opacity = Qt.binding(() => root.selectionMode ? 1 : 0)
    }
    onSelectionModeChanged: if (root.selectionMode) root.makeCheck(true)
    Component.onCompleted: if (root.selectionMode) root.makeCheck(false)

    Component {
        id: checkComponent

        IconButton {
            anchors.fill: parent
            visible: opacity > 0
            enabled: root.selectionMode
            Behavior on opacity { NumberAnimation { duration: Theme.duration(350) } }
            glyph: root.selected ? Glyph.checkBox : Glyph.checkBoxBlank
            iconColor: root.selected ? Theme.primary : Theme.onSurfaceVariant
            Accessible.role: Accessible.CheckBox
            Accessible.checkable: true
            Accessible.checked: root.selected
            Accessible.name: Texts.selectLabel + ": " + root.fileName
            onClicked: root.toggleRequested()
        }
    }

    Component {
        id: menuComponent

        InboxMenu {
            InboxMenuItem {
                text: Texts.saveLabel
                glyph: Glyph.download
                onTriggered: root.saveRequested()
            }
            InboxMenuItem {
                text: Texts.shareLabel
                glyph: Glyph.share
                onTriggered: root.shareRequested()
            }
            MenuSeparatorLine {}
            InboxMenuItem {
                text: Texts.deleteLabel
                glyph: Glyph.deleteItem
                tint: Theme.error
                onTriggered: root.deleteRequested()
            }
        }
    }
}
