import QtQuick
import Pelmora.Ui

// A device's card: its name, model and address while idle; the file count, percentage,
// bar, time left and bytes while a transfer to or from it runs.
DeviceCard {
    id: view

    property string name
    property string subtitle
    property string ip
    property bool paired: true
    property bool transferring: false
    property real fraction: 0
    property string fileCountText
    property string percentText
    property string remainingText
    property string bytesText
    readonly property color mutedColor: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.5)
    // The small label size at the regular weight, lighter than the label style's own.
    readonly property font progressFont: Qt.font({ family: Theme.labelSmall.font.family,
                                                   pixelSize: Theme.labelSmall.font.pixelSize,
                                                   weight: Font.Normal })
    // The unpaired mark at the name's end in the layout's direction, not the name's own.
    readonly property string title: ViewHelpers.inLayoutDirection(view.paired ? view.name : view.name + " *",
                                                                  view.LayoutMirroring.enabled)

    text: view.paired ? view.name : view.name + " *"
    color: Theme.tinted(view.paired ? Theme.secondaryContainer : Theme.surfaceContainer, 3)

    titleItem: PeerLabel {
        width: parent ? parent.width : implicitWidth
        text: view.title
        font: Qt.font({ family: Theme.headlineMedium.font.family, pixelSize: 28 })
        lineHeight: 34
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
    }

    trailingItem: GlyphLabel {
        visible: view.transferring
        glyph: Glyph.close
        color: view.mutedColor
    }

    subtitleItem: Item {
        width: parent ? parent.width : 300
        height: view.transferring ? progress.height : idle.height

        Flow {
            id: idle
            width: parent.width
            spacing: 10
            opacity: view.transferring ? 0 : 1
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Theme.duration(250) } }

            // The model comes from the peer: held to the card's width.
            PeerLabel {
                width: Math.min(implicitWidth, idle.width)
                text: view.subtitle
            }
            PlainLabel { text: view.ip }
        }

        Column {
            id: progress
            // The 5 of padding at the end: on the left in right-to-left layouts.
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.rightMargin: 5
            opacity: view.transferring ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Theme.duration(250) } }

            Row {
                width: parent.width
                spacing: 5
                PlainLabel {
                    width: parent.width - percent.width - 5
                    text: view.fileCountText
                    // How far it is, also for those who cannot see the bar.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: view.mutedColor
                    font: view.progressFont
                    lineHeight: Theme.labelSmall.lineHeight
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
                PlainLabel {
                    id: percent
                    text: view.percentText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: view.mutedColor
                    font: view.progressFont
                    lineHeight: Theme.labelSmall.lineHeight
                }
            }
            Item { width: 1; height: 3 }
            TransferProgressBar {
                width: parent.width
                value: view.fraction
            }
            Item { width: 1; height: 2 }
            Row {
                width: parent.width
                spacing: 5
                PlainLabel {
                    width: parent.width - bytes.width - 5
                    text: view.remainingText
                    color: view.mutedColor
                    font: view.progressFont
                    lineHeight: Theme.labelSmall.lineHeight
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    opacity: text.length > 0 ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: Theme.duration(250) } }
                }
                PlainLabel {
                    id: bytes
                    // "1.8 MB of 4.8 MB" starts with a Latin unit: in Arabic it must still
                    // read from the right, or the two sizes swap places.
                    text: ViewHelpers.inLayoutDirection(view.bytesText, view.LayoutMirroring.enabled)
                    color: view.mutedColor
                    font: view.progressFont
                    lineHeight: Theme.labelSmall.lineHeight
                }
            }
        }
    }
}
