pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Pelmora.Ui

// The accent colour: named swatches or the wheel, the colour's code, and the system's
// colour. Every choice is stored at once; the window wears a wheel drag while it goes
// on. Cancel puts back the colour the dialog opened with.
AppDialog {
    id: dialog

    required property AccentColorDialogModel model
    property bool wheelShown: false

    cancelable: true
    confirmable: true
    onCancelled: {
        dialog.model.cancel()
        dialog.closeRequested(undefined)
    }
    onConfirmed: dialog.closeRequested(true)

    Component.onDestruction: Theme.endAccentPreview()

    Connections {
        target: dialog.model
        function onColorChanged() {
            if (!hexField.activeFocus) hexField.text = dialog.model.hexText
        }
    }

    Column {
        width: Math.min(parent.width, 258)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            AppButton {
                filled: !dialog.wheelShown
                text: Texts.palette
                onClicked: dialog.wheelShown = false
            }
            AppButton {
                filled: dialog.wheelShown
                text: Texts.custom
                onClicked: dialog.wheelShown = true
            }
        }

        Grid {
            id: swatches
            visible: !dialog.wheelShown
            anchors.horizontalCenter: parent.horizontalCenter
            columns: 6
            spacing: 6

            Repeater {
                model: dialog.model.swatchColors

                delegate: T.AbstractButton {
                    id: swatch
                    required property int index
                    required property color modelData
                    readonly property bool chosen: swatch.index === dialog.model.swatchIndex

                    implicitWidth: 37
                    implicitHeight: 37
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: Texts.palette + " " + swatch.modelData.toString().substring(1).toUpperCase()
                    Accessible.checkable: true
                    Accessible.checked: swatch.chosen
                    Accessible.onPressAction: swatch.clicked()
                    Accessible.onToggleAction: swatch.clicked()
                    onClicked: dialog.model.applySwatch(swatch.index)

                    background: Rectangle {
                        radius: width / 2
                        color: swatch.modelData
                        border.width: swatch.visualFocus ? 2 : 0
                        border.color: Theme.onSurface
                    }

                    contentItem: GlyphLabel {
                        visible: swatch.chosen
                        glyph: Glyph.check
                        size: 20
                        // Dark on light swatches, light on dark ones.
                        color: swatch.modelData.hslLightness > 0.6 ? "black" : "white"
                    }
                }
            }
        }

        ColorWheel {
            id: wheel
            objectName: "accentWheel"
            visible: dialog.wheelShown
            anchors.horizontalCenter: parent.horizontalCenter
            width: 220
            height: 220
            color: dialog.model.color
            onMoved: (color) => Theme.previewAccentColor(color)
            onPicked: (color) => dialog.model.applyColor(color)
        }

        Row {
            width: parent.width
            spacing: 12

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                radius: 20
                color: dialog.model.color
                border.width: 1
                border.color: Theme.outlineVariant
            }

            AppTextField {
                id: hexField
                objectName: "accentHexField"
                width: parent.width - 52
                label: Texts.colorCode
                text: dialog.model.hexText
                maximumLength: 9
                inputMethodHints: Qt.ImhNoPredictiveText
                onAccepted: {
                    if (dialog.model.applyHex(hexField.text)) hexField.text = dialog.model.hexText
                }
            }
        }

        PlainLabel {
            width: parent.width
            visible: dialog.model.hexError.length > 0
            text: dialog.model.hexError
            color: Theme.error
            font: Theme.bodySmall.font
            lineHeight: Theme.bodySmall.lineHeight
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.AlertMessage
            Accessible.name: dialog.model.hexError
        }

        AppCheckBox {
            id: systemBox
            objectName: "systemColorBox"
            // The whole line, so the box starts where the line does in either direction.
            width: parent.width
            text: Texts.dynamicColor
            checked: dialog.model.systemColor
            // The box shows the stored state, not its own toggle.
            onToggled: {
                systemBox.checked = Qt.binding(() => dialog.model.systemColor)
                dialog.model.toggleSystemColor()
            }
        }
    }
}
