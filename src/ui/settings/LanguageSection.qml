pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The language dialog: following the system, then the 22 locales, each named in its own
// language. A choice takes effect at once and closes the dialog. On the desktop the
// title row offers the language's catalogue file for editing a translation.
AppDialog {
    id: dialog

    required property LanguageSectionModel model

    cancelable: true
    onCancelled: dialog.closeRequested(undefined)

    Column {
        width: parent.width
        spacing: 8

        Item {
            width: parent.width
            height: Math.max(heading.implicitHeight, exportButton.height)

            PlainLabel {
                id: heading
                anchors.left: parent.left
                anchors.right: exportButton.visible ? exportButton.left : parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.language
                font: Theme.headlineSmall.font
                lineHeight: Theme.headlineSmall.lineHeight
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }

            IconButton {
                id: exportButton
                objectName: "exportLanguageFile"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: dialog.model.canExport
                glyph: Glyph.edit
                toolTip: Texts.editTranslation
                onClicked: dialog.model.exportLanguageFile()
            }
        }

        Column {
            width: parent.width

            Repeater {
                model: dialog.model.options

                delegate: T.ItemDelegate {
                    id: row
                    required property int index
                    required property string name
                    required property bool selected

                    width: parent.width
                    leftPadding: 8
                    rightPadding: 8
                    implicitHeight: Math.max(44, implicitContentHeight + topPadding + bottomPadding)
                    text: row.name
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: row.name
                    Accessible.checkable: true
                    Accessible.checked: row.selected
                    Accessible.onPressAction: row.clicked()
                    Accessible.onToggleAction: row.clicked()
                    onClicked: {
                        if (dialog.model.options.choose(row.index)) dialog.closeRequested(true)
                    }

                    contentItem: Row {
                        spacing: 16

                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            height: 20
                            radius: 10
                            color: "transparent"
                            border.width: 2
                            border.color: row.selected ? Theme.primary : Theme.onSurfaceVariant

                            Rectangle {
                                anchors.centerIn: parent
                                visible: row.selected
                                width: 10
                                height: 10
                                radius: 5
                                color: Theme.primary
                            }
                        }

                        PlainLabel {
                            anchors.verticalCenter: parent.verticalCenter
                            width: row.availableWidth - 36
                            text: row.name
                            font: Theme.bodyLarge.font
                            lineHeight: Theme.bodyLarge.lineHeight
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                    }

                    background: Rectangle {
                        radius: 8
                        color: Theme.onSurface
                        opacity: row.down ? 0.12 : row.hovered || row.visualFocus ? 0.08 : 0
                    }
                }
            }
        }
    }
}
