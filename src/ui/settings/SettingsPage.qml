import QtQuick
import Pelmora.Ui

// Every setting with a control, in five cards, and the way into the settings dialogs.
// Embedded it is the home page's settings tab; standalone (narrow windows) it is a page
// of its own with an app bar and a back button.
Item {
    id: page

    required property SettingsPageModel model
    property bool standalone: false
    readonly property pageSpacing spacing: ViewHelpers.pageSpacing(page.width, 16, 16)
    signal closeRequested(var result)

    BackgroundFill {
        anchors.fill: parent
        visible: page.standalone
    }

    Flickable {
        id: scroller
        objectName: "settingsScroller"
        anchors.fill: parent
        anchors.topMargin: page.standalone ? appBar.height : 0
        contentWidth: width
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content
            x: page.spacing.left
            width: page.spacing.contentWidth
            topPadding: 16
            bottomPadding: 16

            SettingsSection {
                width: parent.width
                title: Texts.inbox

                ListTile {
                    width: parent.width
                    glyph: page.model.passwordSet ? Glyph.lock : Glyph.lockOpen
                    text: Texts.password
                    subtitle: page.model.passwordSubtitle
                    subtitleLines: 1
                    onClicked: page.model.openPasswordDialog()
                }
                SettingsSwitchTile {
                    width: parent.width
                    glyph: Glyph.gridView
                    text: Texts.gridViewOption
                    value: page.model.gridView
                    onChangeRequested: (value) => page.model.toggleGridView(value)
                }
                SettingsSwitchTile {
                    width: parent.width
                    glyph: Glyph.image
                    text: Texts.showFilePreviews
                    value: page.model.filePreviews
                    onChangeRequested: (value) => page.model.setFilePreviews(value)
                }
                SettingsSwitchTile {
                    width: parent.width
                    glyph: Glyph.deleteItem
                    text: Texts.deleteSavedFiles
                    value: page.model.deleteSaved
                    onChangeRequested: (value) => page.model.setDeleteSaved(value)
                }
            }

            SettingsSection {
                width: parent.width
                title: Texts.uploadLabel

                SettingsSwitchTile {
                    width: parent.width
                    glyph: Glyph.file
                    text: Texts.overwriteExistingFiles
                    value: page.model.overwriteExisting
                    onChangeRequested: (value) => page.model.setOverwriteExisting(value)
                }
                SettingsSwitchTile {
                    width: parent.width
                    glyph: Glyph.info
                    text: Texts.showUploadInfo
                    value: page.model.uploadInfo
                    onChangeRequested: (value) => page.model.setUploadInfo(value)
                }
            }

            SettingsSection {
                width: parent.width
                title: Texts.network

                ListTile {
                    width: parent.width
                    glyph: Glyph.edit
                    text: Texts.deviceNameLabel
                    subtitle: page.model.deviceName
                    subtitleLines: 1
                    onClicked: page.model.editDeviceName()
                }
                ListTile {
                    width: parent.width
                    glyph: Glyph.wifi
                    text: Texts.portAndDiscovery
                    subtitle: page.model.portText
                    subtitleLines: 1
                    onClicked: page.model.openPortDiscoveryDialog()
                }
                SettingsSwitchTile {
                    width: parent.width
                    glyph: Glyph.hidden
                    text: Texts.hideUnpairedDevices
                    value: page.model.hideUnpaired
                    onChangeRequested: (value) => page.model.setHideUnpaired(value)
                }
                SettingsSwitchTile {
                    width: parent.width
                    glyph: Glyph.lock
                    text: Texts.blockPairingRequests
                    value: page.model.blockUnpaired
                    onChangeRequested: (value) => page.model.setBlockUnpaired(value)
                }
                ListTile {
                    width: parent.width
                    visible: page.model.hasNetworkLog
                    glyph: Glyph.history
                    text: Texts.networkLogAndInfo
                    onClicked: page.model.openNetworkLog()
                }
            }

            SettingsSection {
                width: parent.width
                title: Texts.colorsAndUi

                ListTile {
                    width: parent.width
                    glyph: Glyph.language
                    text: Texts.language
                    subtitle: page.model.languageSubtitle
                    subtitleLines: 1
                    onClicked: page.model.openLanguageDialog()
                }
                ThemeModeChoice {
                    width: parent.width
                    value: page.model.themeModeIndex
                    valueName: page.model.themeModeName
                    onSelected: (index) => page.model.selectThemeMode(index)
                    onCycled: page.model.cycleThemeMode()
                }
                ListTile {
                    width: parent.width
                    glyph: Glyph.palette
                    text: Texts.accentColor
                    subtitle: page.model.accentSubtitle
                    subtitleLines: 1
                    onClicked: page.model.openAccentColorDialog()

                    trailing: Rectangle {
                        width: 48
                        height: 48
                        radius: 24
                        color: page.model.accentColor
                    }
                }
            }

            SettingsSection {
                width: parent.width
                title: Texts.application
                visible: page.model.desktop || page.model.hasWelcome
                         || page.model.feedbackUrl.length > 0 || page.model.homepageUrl.length > 0

                SettingsSwitchTile {
                    width: parent.width
                    visible: page.model.desktop
                    glyph: Glyph.power
                    text: Texts.autostartLabel
                    value: page.model.autostart
                    onChangeRequested: (value) => page.model.toggleAutostart(value)
                }
                SettingsSwitchTile {
                    width: parent.width
                    visible: page.model.desktop
                    glyph: Glyph.download
                    text: Texts.keepRunningInBackground
                    value: page.model.closeToTray
                    onChangeRequested: (value) => page.model.setCloseToTray(value)
                }
                ListTile {
                    width: parent.width
                    visible: page.model.hasWelcome
                    glyph: Glyph.arrowForward
                    mirrorGlyph: true
                    text: Texts.showWelcomeAgain
                    onClicked: page.model.openWelcome()
                }
                ListTile {
                    width: parent.width
                    visible: page.model.feedbackUrl.length > 0
                    glyph: Glyph.help
                    text: Texts.sendFeedback
                    onClicked: Qt.openUrlExternally(page.model.feedbackUrl)
                }
                ListTile {
                    width: parent.width
                    visible: page.model.homepageUrl.length > 0
                    glyph: Glyph.web
                    text: Texts.homepage
                    onClicked: Qt.openUrlExternally(page.model.homepageUrl)
                }
            }
        }
    }

    Item {
        id: appBar
        visible: page.standalone
        width: parent.width
        height: page.standalone ? 64 : 0

        GradientBackdrop {
            anchors.fill: parent
            areaSize: Qt.size(page.width, page.height)
        }

        IconButton {
            id: back
            // Anchored, not placed, so that it mirrors.
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            glyph: Glyph.back
            mirrorGlyph: true
            toolTip: Texts.close
            onClicked: page.closeRequested(undefined)
        }

        PlainLabel {
            anchors.left: back.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: Texts.settings
            font: Theme.titleLarge.font
            lineHeight: Theme.titleLarge.lineHeight
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
            Accessible.name: Texts.settings
        }
    }
}
