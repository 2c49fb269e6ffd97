import QtQuick
import Pelmora.Ui

// The floating bar of the inbox's selection mode. When the mode ends it fades and slides
// down, keeping the counts it was given, and takes no input meanwhile. Save, share and
// delete wait for a selected entry; select-all for an entry not yet selected.
AppCard {
    id: bar

    property bool shown: false
    property int selectedCount: 0
    property int totalCount: 0
    property bool actionsEnabled: bar.selectedCount > 0
    readonly property color contentColor: Theme.dark ? Theme.onPrimaryContainer : Theme.onPrimary
    readonly property color enabledIconColor: Qt.rgba(contentColor.r, contentColor.g, contentColor.b, 205 / 255)
    readonly property color disabledIconColor: Qt.rgba(contentColor.r, contentColor.g, contentColor.b, 80 / 255)

    signal closeRequested()
    signal selectAllRequested()
    signal invertRequested()
    signal saveRequested()
    signal shareRequested()
    signal deleteRequested()

    implicitWidth: 500
    implicitHeight: 56
    padding: 0
    elevation: 6
    radius: 16
    color: Theme.dark ? Theme.primaryContainer : Theme.primary
    enabled: bar.shown
    opacity: bar.shown ? 1 : 0
    // Faded out, it is gone for screen readers too.
    visible: bar.opacity > 0
    transform: Translate {
        y: bar.shown ? 0 : bar.height * 2 / 7
        Behavior on y { NumberAnimation { duration: Theme.duration(350); easing.type: Easing.OutCubic } }
    }
    Behavior on opacity { NumberAnimation { duration: Theme.duration(350); easing.type: Easing.OutCubic } }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4

        IconButton {
            anchors.verticalCenter: parent.verticalCenter
            glyph: Glyph.close
            iconColor: bar.enabledIconColor
            toolTip: Texts.cancelLabel
            onClicked: bar.closeRequested()
        }
        PlainLabel {
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 4
            width: parent.width - 5 * 48
            text: String(bar.selectedCount)
            // Digits have no direction of their own: set, the start edge follows the layout.
            horizontalAlignment: Text.AlignLeft
            color: bar.contentColor
            font: Theme.titleLarge.font
            lineHeight: Theme.titleLarge.lineHeight
            maximumLineCount: 2
            elide: Text.ElideRight
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        IconButton {
            anchors.verticalCenter: parent.verticalCenter
            glyph: Glyph.download
            iconColor: bar.actionsEnabled ? bar.enabledIconColor : bar.disabledIconColor
            toolTip: Texts.saveLabel
            enabled: bar.actionsEnabled
            onClicked: bar.saveRequested()
        }
        IconButton {
            anchors.verticalCenter: parent.verticalCenter
            glyph: Glyph.share
            iconColor: bar.actionsEnabled ? bar.enabledIconColor : bar.disabledIconColor
            toolTip: Texts.shareLabel
            enabled: bar.actionsEnabled
            onClicked: bar.shareRequested()
        }
        IconButton {
            anchors.verticalCenter: parent.verticalCenter
            glyph: Glyph.deleteItem
            iconColor: bar.actionsEnabled ? bar.enabledIconColor : bar.disabledIconColor
            toolTip: Texts.deleteLabel
            enabled: bar.actionsEnabled
            onClicked: bar.deleteRequested()
        }
        IconButton {
            id: menuButton
            anchors.verticalCenter: parent.verticalCenter
            glyph: Glyph.moreVertical
            iconColor: bar.enabledIconColor
            toolTip: Texts.menu
            onClicked: menu.open()
        }
    }

    InboxMenu {
        id: menu
        parent: menuButton
        y: -108

        InboxMenuItem {
            text: Texts.selectAll
            enabled: bar.selectedCount < bar.totalCount
            onTriggered: bar.selectAllRequested()
        }
        InboxMenuItem {
            text: Texts.invertSelection
            onTriggered: bar.invertRequested()
        }
    }
}
