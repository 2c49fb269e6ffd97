pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The device-type filter of the send tab's device list: a menu of four kinds, each
// ticked while shown. A tap toggles its kind and stores the choice at once; the menu
// stays open, so several kinds can be toggled in one visit.
IconButton {
    id: button

    required property SendTabModel model
    // DeviceType indices of the offered kinds: android, ios, mac, windows.
    readonly property list<int> offeredTypes: [0, 1, 2, 3]

    glyph: Glyph.filter
    iconColor: Theme.onSurfaceVariant
    toolTip: Texts.filterDevices
    onClicked: menu.open()

    T.Popup {
        id: menu
        objectName: "deviceTypeMenu"
        y: button.height
        x: button.mirrored ? 0 : button.width - width
        padding: 8
        implicitWidth: 216
        implicitHeight: rows.implicitHeight + menu.topPadding + menu.bottomPadding
        closePolicy: T.Popup.CloseOnPressOutside

        enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.duration(150) } }
        exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Theme.duration(100) } }

        background: Rectangle {
            color: Theme.surfaceContainer
            radius: 4

            ElevationShadow {
                z: -1
                anchors.fill: parent
                anchors.margins: -spread
                elevation: 3
                radius: 4
                color: Theme.shadow
            }
        }

        // The rows go into the popup's own content item.
        Column {
            id: rows
            width: menu.availableWidth

            Repeater {
                model: button.offeredTypes

                T.AbstractButton {
                    id: entry
                    required property int modelData
                    readonly property bool shown: button.model.hiddenTypeCount >= 0
                                                  && !button.model.isDeviceTypeHidden(entry.modelData)

                    width: menu.availableWidth
                    implicitHeight: 48
                    leftPadding: 12
                    rightPadding: 12
                    text: Texts.deviceTypeNames[entry.modelData]
                    checkable: false
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: entry.text
                    Accessible.checkable: true
                    Accessible.checked: entry.shown
                    // Qt 6.4's templates ignore a press from the accessibility bus.
                    Accessible.onPressAction: entry.clicked()
                    Accessible.onToggleAction: entry.clicked()
                    onClicked: button.model.toggleDeviceType(entry.modelData)

                    contentItem: Row {
                        spacing: 12
                        GlyphLabel {
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: entry.shown ? Glyph.checkBox : Glyph.checkBoxBlank
                            color: entry.shown ? Theme.primary : Theme.onSurfaceVariant
                        }
                        PlainLabel {
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.text
                        }
                    }

                    background: Rectangle {
                        color: Theme.onSurface
                        opacity: entry.down ? 0.12 : entry.hovered ? 0.08 : 0
                    }
                }
            }
        }
    }
}
