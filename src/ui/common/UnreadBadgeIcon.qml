import QtQuick
import Pelmora.Ui

// A count on the trailing top corner of what it holds (the inbox glyph); "99+" from
// 100 on; none for none. Compact is the navigation icons' place for it.
Item {
    id: root

    property int count: 0
    property bool compact: true
    default property alias content: holder.data
    readonly property string badgeText: ViewHelpers.unreadBadgeText(root.count)

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }

    Rectangle {
        id: badge
        objectName: "badge"
        readonly property real above: root.compact ? 8 : 2
        readonly property real beyond: root.compact ? 8 : 6

        anchors.left: parent.right
        anchors.leftMargin: badge.beyond - width
        anchors.top: parent.top
        anchors.topMargin: -badge.above
        width: Math.max(height, label.implicitWidth + 8)
        height: 16
        radius: 16
        color: Theme.error
        Behavior on color { ColorAnimation { duration: Theme.duration(200) } }
        scale: root.badgeText.length > 0 ? 1 : 0
        Behavior on scale { NumberAnimation { duration: Theme.duration(500); easing.type: Easing.OutCubic } }
        visible: scale > 0

        PlainLabel {
            id: label
            anchors.centerIn: parent
            text: root.badgeText
            // The count is read out too; with none the badge is hidden, and so is this.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: Theme.onError
            font: Theme.labelSmall.font
            lineHeight: Theme.labelSmall.lineHeight
            Behavior on color { ColorAnimation { duration: Theme.duration(200) } }
        }
    }
}
