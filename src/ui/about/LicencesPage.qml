pragma ComponentBehavior: Bound
import QtQuick
import Pelmora.Ui

// The libraries the program is built on; a row opens its licence text.
Item {
    id: page

    required property LicencesModel model
    required property UiHost host
    signal closeRequested(var result)

    BackgroundFill {
        anchors.fill: parent
    }

    PageAppBar {
        id: bar
        width: parent.width
        title: Texts.licenses
        areaSize: Qt.size(page.width, page.height)
        onBackClicked: page.closeRequested(undefined)
    }

    ListView {
        id: list
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 540)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: page.model

        delegate: ListTile {
            id: row
            required property int index
            required property string name
            required property string packageName
            width: ListView.view.width
            text: row.name
            subtitle: row.packageName
            glyph: Glyph.file
            onClicked: page.host.open(UiHost.Page, Qt.resolvedUrl("LicenceTextPage.qml"),
                                      { title: row.name, paragraphs: page.model.paragraphs(row.index) })
        }
    }
}
