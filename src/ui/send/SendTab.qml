pragma ComponentBehavior: Bound
import QtQuick
import Pelmora.Ui

// The send tab: the chosen files at the top, then the nearby devices with the progress
// of their uploads, and a section with the hidden ones. A tap on a device sends, pairs,
// asks for files or offers to cancel; pulling the list down past its top scans.
Item {
    id: tab

    required property SendTabModel model
    readonly property bool wide: !tab.ResponsiveLayout.narrow
    readonly property real columnWidth: Math.min(tab.width, 500 + 32)
    readonly property real pullThreshold: 40

    Flickable {
        id: list
        objectName: "sendList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + (tab.wide ? 16 : 0)
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        property bool pulled: false

        // Past the threshold at the top while dragging, the release scans; the scan
        // shows in the scan button and the placeholder card, so nothing waits for it.
        onContentYChanged: if (list.dragging && list.contentY < -tab.pullThreshold) list.pulled = true
        onDraggingChanged: {
            if (list.dragging || !list.pulled) return
            list.pulled = false
            tab.model.refreshNearbyDevices()
        }

        Column {
            id: column
            x: (list.width - width) / 2
            y: tab.wide ? 8 : 0
            width: tab.columnWidth

            SelectedFilesView {
                width: parent.width
                model: tab.model.selectedFiles
            }

            Item {
                width: parent.width
                height: 48

                PlainLabel {
                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.right: scan.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.nearbyDevices
                    font: Theme.titleMedium.font
                    lineHeight: Theme.titleMedium.lineHeight
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ScanButton {
                    id: scan
                    anchors.right: filter.left
                    anchors.verticalCenter: parent.verticalCenter
                    scanning: tab.model.scanning
                    onClicked: tab.model.refreshNearbyDevices()
                }
                DeviceTypeFilter {
                    id: filter
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    model: tab.model
                }
            }

            // While a scan runs or no device is shown; grows and shrinks from its top
            // edge, at once until devices have been shown.
            Item {
                width: parent.width
                height: tab.model.showPlaceholder ? placeholder.implicitHeight : 0
                opacity: tab.model.showPlaceholder ? 1 : 0
                clip: true
                Behavior on height {
                    enabled: tab.model.animatePlaceholder
                    NumberAnimation { duration: Theme.duration(350); easing.type: Easing.InOutCubic }
                }
                Behavior on opacity {
                    enabled: tab.model.animatePlaceholder
                    NumberAnimation { duration: Theme.duration(350) }
                }

                DevicePlaceholderCard {
                    id: placeholder
                    width: parent.width
                    scanning: tab.model.scanning
                }
            }

            Repeater {
                model: tab.model.visibleDevices
                delegate: DeviceTile {
                    width: column.width
                    onTapped: (key) => tab.model.tapDevice(key)
                }
            }

            IconButton {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: tab.model.showHiddenDevices ? Glyph.expandLess : Glyph.expandMore
                toolTip: tab.model.showHiddenDevices ? Texts.showLess : Texts.showMore
                onClicked: {
                    tab.model.toggleHiddenDevices()
                    if (tab.model.showHiddenDevices) revealHidden.restart()
                }
            }

            Item { width: 1; height: 10 }

            Column {
                id: hiddenSection
                width: parent.width
                visible: opacity > 0
                opacity: tab.model.showHiddenDevices ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Theme.duration(500) } }

                // Kept while the section fades out, so its devices fade with it.
                Repeater {
                    model: hiddenSection.visible ? tab.model.hiddenDevices : null
                    delegate: DeviceTile {
                        width: hiddenSection.width
                        onTapped: (key) => tab.model.tapDevice(key)
                    }
                }

                PlainLabel {
                    x: 20
                    width: parent.width - 40
                    topPadding: 5
                    bottomPadding: 5
                    text: Texts.filteredDevicesHint
                    color: Theme.onSurfaceVariant
                    font: Theme.bodySmall.font
                    lineHeightMode: Text.ProportionalHeight
                    lineHeight: 1.6
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }

                Item { width: 1; height: 10 }

                AppButton {
                    objectName: "uploadGuideLink"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: tab.model.hasUploadGuide
                    filled: false
                    text: Texts.needHelp
                    onClicked: tab.model.openUploadGuide()
                }
            }
        }
    }

    // The opened section comes into view: 200 ms later the list scrolls to its end.
    SequentialAnimation {
        id: revealHidden
        PauseAnimation { duration: 200 }
        NumberAnimation {
            target: list
            property: "contentY"
            to: Math.max(0, list.contentHeight - list.height)
            duration: 1000
            easing.type: Easing.Bezier
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }

    // The pull: a ring filling as the list is drawn down, until the release.
    ProgressArc {
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.min(-list.contentY, tab.pullThreshold * 1.5) - height - 4
        width: 32
        height: 32
        visible: list.contentY < 0
        color: Theme.primary
        strokeWidth: 2.5
        span: Math.min(1, -list.contentY / tab.pullThreshold) * 0.8
    }
}
