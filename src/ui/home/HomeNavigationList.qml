pragma ComponentBehavior: Bound
import QtQuick
import Pelmora.Ui

// The navigation entries of the rail (wide) and of the drawer (narrow): one per tab,
// a divider before settings, and in the rail the restart entry while the server is down.
Flickable {
    id: list

    required property HomePageModel model
    property bool drawerForm: false
    signal selected(int index)

    contentWidth: width
    contentHeight: column.implicitHeight
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: column
        width: list.width

        PlainLabel {
            visible: list.drawerForm
            width: parent.width
            // Text padding does not mirror by itself: 28 on the leading side.
            leftPadding: LayoutMirroring.enabled ? 0 : 28
            rightPadding: LayoutMirroring.enabled ? 28 : 0
            topPadding: 32
            bottomPadding: 16
            text: Texts.productName
            font: Theme.headlineSmall.font
            lineHeight: Theme.headlineSmall.lineHeight
            horizontalAlignment: Text.AlignLeft
        }

        Item {
            visible: !list.drawerForm
            width: 1
            height: 12
        }

        Repeater {
            model: list.model.navigationDestinations

            Column {
                id: entry
                required property int tab
                required property string label
                required property string glyph
                required property int badge
                required property bool dividerBefore
                width: column.width

                NavigationDivider { visible: entry.dividerBefore }

                NavigationDestination {
                    width: parent.width
                    text: entry.label
                    glyph: entry.glyph
                    selected: list.model.tab === entry.tab
                    badgeCount: entry.badge
                    onClicked: list.selected(entry.tab)
                }
            }
        }

        NavigationDivider { visible: restart.visible }

        NavigationDestination {
            id: restart
            width: parent.width
            visible: !list.drawerForm && list.model.serverError
            danger: true
            text: Texts.restartServerLabel
            glyph: Glyph.restart
            onClicked: list.selected(list.model.restartEntry)
        }
    }
}
