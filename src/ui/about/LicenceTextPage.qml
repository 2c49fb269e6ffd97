pragma ComponentBehavior: Bound
import QtQuick
import Pelmora.Ui

// One library's copyright and licence text, as its package ships it, piece by piece
// so that long texts stay quick to show.
Item {
    id: page

    property string title
    property list<string> paragraphs
    signal closeRequested(var result)

    BackgroundFill {
        anchors.fill: parent
    }

    PageAppBar {
        id: bar
        width: parent.width
        title: page.title
        areaSize: Qt.size(page.width, page.height)
        onBackClicked: page.closeRequested(undefined)
    }

    ListView {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 720)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        spacing: 12
        topMargin: 16
        bottomMargin: 16
        model: page.paragraphs

        // Licence texts are English and laid out as written.
        delegate: PlainLabel {
            required property string modelData
            width: ListView.view.width
            leftPadding: 16
            rightPadding: 16
            text: modelData
            font: Theme.bodySmall.font
            lineHeight: Theme.bodySmall.lineHeight
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            LayoutMirroring.enabled: false
        }
    }
}
