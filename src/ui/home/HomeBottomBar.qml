pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The narrow window's bottom bar: inbox (with its badge), send and devices.
Item {
    id: bar

    required property HomePageModel model

    implicitHeight: 80

    Row {
        anchors.fill: parent

        Repeater {
            id: destinations
            model: bar.model.bottomBarDestinations

            T.Button {
                id: destination
                required property int tab
                required property string label
                required property string glyph
                required property int badge
                readonly property bool current: bar.model.bottomBarIndex === destination.tab
                readonly property color contentColor: destination.current ? Theme.onSecondaryContainer
                                                                          : Theme.onSurfaceVariant

                width: bar.width / destinations.count
                height: bar.height
                text: destination.label
                Accessible.name: destination.text
                Accessible.checkable: true
                Accessible.checked: destination.current
                // Qt 6.4's T.Button ignores a press from the accessibility bus.
                Accessible.onPressAction: destination.clicked()
                onClicked: bar.model.selectTab(destination.tab)

                contentItem: Column {
                    topPadding: 12
                    spacing: 4

                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 64
                        height: 32
                        radius: 16
                        color: destination.current ? Theme.secondaryContainer : "transparent"

                        Rectangle {
                            anchors.fill: parent
                            radius: 16
                            color: destination.contentColor
                            opacity: destination.down ? 0.12
                                : destination.hovered || destination.visualFocus ? 0.08 : 0
                        }

                        UnreadBadgeIcon {
                            anchors.centerIn: parent
                            count: destination.badge

                            GlyphLabel {
                                glyph: destination.glyph
                                color: destination.contentColor
                            }
                        }
                    }

                    PlainLabel {
                        width: destination.availableWidth
                        text: destination.text
                        color: destination.contentColor
                        font: Theme.labelMedium.font
                        lineHeight: Theme.labelMedium.lineHeight
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
