import QtQuick
import Pelmora.Ui

// The card above the paired devices: how other devices see this one, with its edit
// button.
AppCard {
    id: card

    property string alias
    signal edit()

    elevation: 4
    radius: 16
    color: Theme.surface
    padding: 16
    implicitHeight: texts.implicitHeight + card.topPadding + card.bottomPadding

    Rectangle {
        parent: card.background
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b,
                              Theme.dark ? 0.45 : 0.55)
    }

    // A plain child rather than the deferred contentItem, so its ids stay legal.
    Column {
        id: texts
        width: card.availableWidth
        spacing: 4

        PlainLabel {
            width: parent.width
            text: Texts.otherDevicesSeeAs
            color: Theme.onSurfaceVariant
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4

            PlainLabel {
                objectName: "ownAlias"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, card.availableWidth - editButton.width - 4)
                text: card.alias
                color: Theme.onSurfaceVariant
                font: Theme.bodyLarge.font
                lineHeight: Theme.bodyLarge.lineHeight
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: card.alias
            }

            IconButton {
                id: editButton
                objectName: "editDeviceName"
                anchors.verticalCenter: parent.verticalCenter
                glyph: Glyph.edit
                glyphSize: 18
                toolTip: Texts.editName
                onClicked: card.edit()
            }
        }
    }
}
