import QtQuick
import Pelmora.Ui

// Another device asks to pair: who asks, its settings before accepting, and the two
// answers. Every way off the page that is not Approve answers no.
Item {
    id: page

    required property PairingRequestModel model
    readonly property bool compact: page.model.compact

    signal closeRequested(var result)

    Binding {
        target: page.model
        property: "availableHeight"
        value: page.height
    }

    Connections {
        target: page.model
        function onCloseRequested(): void { page.closeRequested(undefined) }
    }

    IconButton {
        id: back
        objectName: "back"
        x: 4
        y: 4
        glyph: Glyph.back
        mirrorGlyph: true
        toolTip: Texts.close
        onClicked: page.model.popped()
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.topMargin: 56
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            readonly property real gap: page.compact ? 8 : 16
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(500, scroller.width) - 32
            y: Math.max(0, (scroller.height - column.implicitHeight) / 2)
            spacing: column.gap

            PlainLabel {
                width: parent.width
                text: Texts.pairWithThisDevice
                font: page.compact ? Theme.titleMedium.font : Theme.titleLarge.font
                lineHeight: page.compact ? Theme.titleMedium.lineHeight : Theme.titleLarge.lineHeight
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            Item {
                width: 1
                height: column.gap
            }

            GlyphLabel {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: page.model.glyph
                size: page.compact ? 80 : 140
                color: Theme.onSurface
            }

            PlainLabel {
                objectName: "requesterName"
                width: parent.width
                text: page.model.name
                font: page.compact ? Theme.headlineMedium.font : Theme.headlineLarge.font
                lineHeight: page.compact ? Theme.headlineMedium.lineHeight : Theme.headlineLarge.lineHeight
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: page.model.name
            }

            PlainLabel {
                width: parent.width
                text: page.model.ip
                color: Theme.onSurfaceVariant
                font: page.compact ? Theme.bodyMedium.font : Theme.bodyLarge.font
                lineHeight: page.compact ? Theme.bodyMedium.lineHeight : Theme.bodyLarge.lineHeight
                horizontalAlignment: Text.AlignHCenter
                // Who asks is judged by the address too, also by those who cannot see it.
                Accessible.role: Accessible.StaticText
                Accessible.name: page.model.ip
            }

            Item {
                width: 1
                height: column.gap
            }

            AppButton {
                objectName: "deviceSettings"
                anchors.horizontalCenter: parent.horizontalCenter
                filled: false
                glyph: Glyph.settings
                text: Texts.settings
                onClicked: page.model.openDeviceSettings()
            }

            AnswerButton {
                objectName: "approve"
                anchors.horizontalCenter: parent.horizontalCenter
                compact: page.compact
                text: Texts.approve
                glyph: Glyph.check
                containerColor: "#4CAF50"
                onClicked: page.model.approve()
            }

            AnswerButton {
                objectName: "decline"
                anchors.horizontalCenter: parent.horizontalCenter
                compact: page.compact
                text: Texts.decline
                glyph: Glyph.close
                containerColor: "#F44336"
                onClicked: page.model.decline()
            }
        }
    }
}
