pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The diagnostic page: the network log with copy and clear, and the information about
// this device, its network and settings with copy and reset. Two icon tabs below the
// title switch between them.
Item {
    id: page

    required property NetworkLogModel logModel
    required property DeviceInfoModel infoModel
    signal closeRequested(var result)

    Component.onCompleted: page.infoModel.refresh()

    BackgroundFill {
        anchors.fill: parent
    }

    PageAppBar {
        id: bar
        width: parent.width
        title: Texts.networkLogAndInfoTitle
        areaSize: Qt.size(page.width, page.height)
        onBackClicked: page.closeRequested(undefined)
    }

    T.TabBar {
        id: tabs
        anchors.top: bar.bottom
        width: parent.width
        implicitHeight: 48

        background: Rectangle {
            color: "transparent"
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.outlineVariant
            }
        }

        contentItem: ListView {
            model: tabs.contentModel
            currentIndex: tabs.currentIndex
            orientation: ListView.Horizontal
            interactive: false
        }

        NetworkLogTabButton {
            width: tabs.width / 2
            glyph: Glyph.article
            name: Texts.networkLog
        }

        NetworkLogTabButton {
            width: tabs.width / 2
            glyph: Glyph.info
            name: Texts.systemInfo
        }
    }

    MaxWidthContainer {
        id: logTab
        objectName: "logTab"
        anchors.top: tabs.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: tabs.currentIndex === 0
        // One line after the other; the gaps are their own.
        spacing: 0

        Item { width: 1; height: 20 }

        Repeater {
            model: page.logModel

            // English diagnostics holding peer text: laid out left to right in every
            // language, the time first.
            Item {
                id: line
                required property string time
                required property string text
                width: parent ? parent.width : 0
                height: Math.max(stamp.implicitHeight, entry.implicitHeight)
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true
                Accessible.role: Accessible.StaticText
                Accessible.name: "[" + line.time + "] " + line.text

                TabularLabel {
                    id: stamp
                    text: "[" + line.time + "] "
                    font: Qt.font({ family: Theme.bodySmall.font.family, pixelSize: Theme.bodySmall.font.pixelSize,
                                    weight: Font.Bold })
                    lineHeight: Theme.bodySmall.lineHeight
                }

                PlainLabel {
                    id: entry
                    anchors.left: stamp.right
                    anchors.right: parent.right
                    text: line.text
                    font: Theme.bodySmall.font
                    lineHeight: Theme.bodySmall.lineHeight
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    horizontalAlignment: Text.AlignLeft
                }
            }
        }

        PlainLabel {
            width: parent.width
            visible: page.logModel.empty
            topPadding: 20
            bottomPadding: 20
            text: Texts.emptyList
            color: Theme.onSurfaceVariant
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item { width: 1; height: 20 }

        Flow {
            width: parent.width
            spacing: 10

            AppButton {
                text: Texts.copy
                enabled: !page.logModel.empty
                onClicked: page.logModel.copyLog()
            }

            AppButton {
                text: Texts.clearLabel
                filled: false
                enabled: !page.logModel.empty
                onClicked: page.logModel.clearLog()
            }
        }

        Item { width: 1; height: 10 }
    }

    MaxWidthContainer {
        id: infoTab
        objectName: "infoTab"
        anchors.top: tabs.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: tabs.currentIndex === 1
        spacing: 0

        Repeater {
            model: page.infoModel

            Column {
                id: row
                required property string label
                required property string value
                width: parent ? parent.width : 0
                topPadding: 20

                PlainLabel {
                    width: parent.width
                    text: row.label
                    font.family: Theme.bodyMedium.font.family
                    font.pixelSize: Theme.bodyMedium.font.pixelSize
                    font.weight: Font.Bold
                    horizontalAlignment: Text.AlignLeft
                    Accessible.role: Accessible.StaticText
                    Accessible.name: row.label
                }

                PlainLabel {
                    width: parent.width
                    text: row.value
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    horizontalAlignment: Text.AlignLeft
                    Accessible.role: Accessible.StaticText
                    Accessible.name: row.value
                }
            }
        }

        Item { width: 1; height: 20 }

        Flow {
            width: parent.width
            spacing: 10

            AppButton {
                text: Texts.copyInfo
                onClicked: page.infoModel.copyInfo()
            }

            AppButton {
                text: Texts.reset
                danger: true
                onClicked: page.infoModel.resetAllData()
            }
        }

        Item { width: 1; height: 10 }
    }
}
