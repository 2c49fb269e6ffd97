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

    // The toolbar's back button, at the leading edge.
    IconButton {
        id: back
        objectName: "back"
        anchors.left: parent.left
        anchors.leftMargin: 4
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
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // At least as high as the page below the toolbar: the title at the top, the
        // answers at the bottom, and two flexible spaces sharing what is left, one on
        // each side of the requester. Scrolls once it does not fit.
        Column {
            id: column
            readonly property real gap: page.compact ? 8 : 16
            readonly property real fixedHeight: title.height + requesterIcon.height + requesterName.height
                                                + requesterIp.height + deviceSettings.height + approve.height
                                                + decline.height + 5 * column.gap
            readonly property real flexibleSpace: Math.max(0, scroller.height - column.fixedHeight) / 2
            x: (scroller.width - column.width) / 2
            width: Math.min(500, scroller.width) - 32

            PlainLabel {
                id: title
                objectName: "pairingTitle"
                width: parent.width
                text: Texts.pairWithThisDevice
                font: page.compact ? Theme.titleMedium.font : Theme.titleLarge.font
                lineHeight: page.compact ? Theme.titleMedium.lineHeight : Theme.titleLarge.lineHeight
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            Item {
                width: 1
                height: column.flexibleSpace + column.gap
            }

            GlyphLabel {
                id: requesterIcon
                objectName: "requesterIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: page.model.glyph
                size: page.compact ? 80 : 140
                color: Theme.onSurface
            }

            // The peer's name on one line, whatever its length: the answers stay where
            // they are.
            PeerLabel {
                id: requesterName
                objectName: "requesterName"
                width: parent.width
                text: page.model.name
                font: page.compact ? Theme.headlineMedium.font : Theme.headlineLarge.font
                lineHeight: page.compact ? Theme.headlineMedium.lineHeight : Theme.headlineLarge.lineHeight
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: page.model.name
            }

            PlainLabel {
                id: requesterIp
                objectName: "requesterIp"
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
                height: column.gap + column.flexibleSpace
            }

            AppButton {
                id: deviceSettings
                objectName: "deviceSettings"
                anchors.horizontalCenter: parent.horizontalCenter
                filled: false
                glyph: Glyph.settings
                text: Texts.settings
                onClicked: page.model.openDeviceSettings()
            }

            Item {
                width: 1
                height: column.gap
            }

            AnswerButton {
                id: approve
                objectName: "approve"
                anchors.horizontalCenter: parent.horizontalCenter
                compact: page.compact
                text: Texts.approve
                glyph: Glyph.check
                containerColor: Theme.acceptContainer
                onClicked: page.model.approve()
            }

            Item {
                width: 1
                height: column.gap
            }

            AnswerButton {
                id: decline
                objectName: "decline"
                anchors.horizontalCenter: parent.horizontalCenter
                compact: page.compact
                text: Texts.decline
                glyph: Glyph.close
                containerColor: Theme.declineContainer
                onClicked: page.model.decline()
            }

            // The gap below the answers; no system-gesture inset on a desktop.
            Item {
                width: 1
                height: column.gap
            }
        }
    }
}
