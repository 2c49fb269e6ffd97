pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The narrow window's bottom bar: inbox (with its badge), send and devices.
Item {
    id: bar

    property int currentIndex: 0
    property int unreadCount: 0
    readonly property list<string> labels: [Texts.inbox, Texts.send, Texts.devicesTitle]
    readonly property list<string> glyphs: [Glyph.inbox, Glyph.send, Glyph.devices]
    signal selected(int index)

    implicitHeight: 80

    Row {
        anchors.fill: parent

        Repeater {
            model: 3

            T.Button {
                id: destination
                required property int index
                readonly property bool current: bar.currentIndex === destination.index
                readonly property color contentColor: destination.current ? Theme.onSecondaryContainer
                                                                          : Theme.onSurfaceVariant

                width: bar.width / 3
                height: bar.height
                text: bar.labels[destination.index]
                Accessible.name: destination.text
                Accessible.checkable: true
                Accessible.checked: destination.current
                // Qt 6.4's T.Button ignores a press from the accessibility bus.
                Accessible.onPressAction: destination.clicked()
                onClicked: bar.selected(destination.index)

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
                            count: destination.index === 0 ? bar.unreadCount : 0

                            GlyphLabel {
                                glyph: bar.glyphs[destination.index]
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
