pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// Below the selected files: the thumbnail strip while collapsed (a tap expands), the
// link to further files while expanded, and the add and clear buttons.
Item {
    id: footer

    required property SelectedFilesModel model
    // Inside the footer's padding; the lead takes what the buttons leave of it.
    readonly property real contentWidth: footer.width - 16 - 8
    readonly property real leadWidth: footer.contentWidth - buttons.width
    // The model's arithmetic reads state a call does not bind to: each binding reads it
    // itself, as a property in between that stays true would not pass a change on.
    readonly property int stripShown: footer.model.count >= 0 ? footer.model.stripShown(footer.leadWidth) : 0
    readonly property int stripOverflow: footer.model.count >= 0 ? footer.model.stripOverflow(footer.leadWidth) : 0

    // Collapsed, whatever the files: the empty card takes this height too, so nothing
    // below moves when the first file arrives.
    readonly property real collapsedHeight: 4 + Math.max(buttons.height, strip.height) + 8

    implicitWidth: 400
    implicitHeight: 4 + Math.max(buttons.height, lead.height) + 8

    T.AbstractButton {
        anchors.fill: parent
        enabled: !footer.model.expanded
        text: Texts.showMore
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.ignored: !enabled
        // Qt 6.4's templates ignore a press from the accessibility bus.
        Accessible.onPressAction: clicked()
        onClicked: footer.model.expanded = true
        background: null
        contentItem: null
    }

    Item {
        id: lead
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: buttons.verticalCenter
        width: footer.leadWidth
        height: footer.model.expanded ? moreLink.height : strip.height

        // Anchored, not placed by x, so right-to-left layouts put them at the start too.
        Row {
            id: strip
            anchors.left: parent.left
            visible: !footer.model.expanded
            spacing: 8
            height: 32

            Repeater {
                // Delegates for the files the strip shows, not for every file selected.
                model: LeadingRowsModel {
                    source: footer.model
                    limit: footer.stripShown
                }

                UploadFileThumbnail {
                    required property int index
                    required property string name
                    required property string path
                    required property bool isImage
                    visible: index < footer.stripShown
                    fileName: name
                    filePath: path
                    image: isImage
                    showPreview: footer.model.filePreviews
                }
            }

            Item {
                width: 32
                height: 32
                visible: footer.stripOverflow > 0

                GlyphLabel {
                    anchors.centerIn: parent
                    glyph: Glyph.more
                    color: Theme.secondary
                }

                HoverHandler { id: badgeHover }
                AppToolTip {
                    text: SendTexts.moreFiles(footer.stripOverflow)
                    visible: badgeHover.hovered
                }
            }
        }

        T.AbstractButton {
            id: moreLink
            anchors.left: parent.left
            readonly property int count: footer.model.count >= 0 && footer.model.pageCount > 0
                                         && (footer.model.expanded || !footer.model.expanded)
                                         && (footer.model.gridView || !footer.model.gridView)
                                         ? footer.model.hiddenCount(footer.contentWidth + 24) : 0
            visible: footer.model.expanded && moreLink.count > 0
            width: Math.min(parent.width, implicitContentWidth)
            topPadding: 4
            bottomPadding: 4
            text: SendTexts.moreFilesLink(moreLink.count)
            Accessible.role: Accessible.Link
            Accessible.name: moreLink.text
            // Qt 6.4's templates ignore a press from the accessibility bus.
            Accessible.onPressAction: moreLink.clicked()
            onClicked: footer.model.showMore()
            HoverHandler { cursorShape: Qt.PointingHandCursor }

            contentItem: PlainLabel {
                text: SendTexts.pointingForward(moreLink.text, moreLink.LayoutMirroring.enabled)
                color: Theme.primary
                font: Qt.font({ family: Theme.bodyMedium.font.family, pixelSize: Theme.bodyMedium.font.pixelSize,
                                weight: Font.Bold })
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 4

        AppButton {
            filled: false
            leftPadding: 8
            rightPadding: 12
            glyph: Glyph.add
            text: Texts.addFilesLabel
            onClicked: footer.model.addFiles()
        }

        AppButton {
            filled: false
            leftPadding: 8
            rightPadding: 12
            glyph: Glyph.clear
            text: Texts.clearLabel
            containerColor: Theme.error
            onClicked: footer.model.clear()
        }
    }
}
