pragma ComponentBehavior: Bound
import QtQuick
import Pelmora.Ui

// The about page: the icon, name, version and ownership line, the maker's site, two
// paragraphs and the licence, terms and privacy links. Embedded it is only its
// content; standalone (pushed on narrow windows) it brings the background and an app
// bar with a back button.
Item {
    id: page

    required property AboutModel model
    property bool standalone: false
    signal closeRequested(var result)

    BackgroundFill {
        anchors.fill: parent
        visible: page.standalone
    }

    MaxWidthContainer {
        id: content
        anchors.fill: parent
        anchors.topMargin: page.standalone ? bar.height : 0
        // The column is at most 500 wide between 16-pixel margins.
        maxWidth: 532
        padding: 16
        // The gaps between the elements are their own.
        spacing: 0
        objectName: "aboutContent"

        Image {
            objectName: "aboutIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 256
            height: 256
            source: page.model.iconSource(Screen.devicePixelRatio)
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }

        Item { width: 1; height: 16 }

        PlainLabel {
            width: parent.width
            text: Texts.productName
            font: Theme.headlineLarge.font
            lineHeight: Theme.headlineLarge.lineHeight
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Item { width: 1; height: 16 }

        PlainLabel {
            objectName: "aboutVersion"
            width: parent.width
            visible: page.model.version.length > 0
            text: visible ? Texts.format.versionLabel(page.model.version) : ""
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        PlainLabel {
            width: parent.width
            text: Texts.format.ownershipLine(page.model.yearText())
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item { width: 1; height: 8 }

        AppButton {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.model.homepageUrl.length > 0
            filled: false
            text: page.model.homepageHost
            Accessible.name: Texts.homepage
            onClicked: page.model.openUrl(page.model.homepageUrl)
        }

        PlainLabel {
            width: parent.width
            leftPadding: 8
            rightPadding: 8
            topPadding: 16
            bottomPadding: 16
            text: Texts.appDescription
            font: Theme.bodyLarge.font
            lineHeight: Theme.bodyLarge.font.pixelSize * 1.45
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        PlainLabel {
            width: parent.width
            leftPadding: 8
            rightPadding: 8
            bottomPadding: 32
            text: Texts.supportedPlatformsLinux
            font: Theme.bodyLarge.font
            lineHeight: Theme.bodyLarge.font.pixelSize * 1.45
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        Flow {
            id: links
            readonly property real rowWidth: licences.implicitWidth
                + (terms.visible ? terms.implicitWidth : 0) + (privacy.visible ? privacy.implicitWidth : 0)
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 16, links.rowWidth)

            AppButton {
                id: licences
                filled: false
                text: Texts.licenses
                onClicked: page.model.openLicences()
            }

            AppButton {
                id: terms
                visible: page.model.termsUrl.length > 0
                filled: false
                text: Texts.termsOfUse
                onClicked: page.model.openUrl(page.model.termsUrl)
            }

            AppButton {
                id: privacy
                visible: page.model.privacyUrl.length > 0
                filled: false
                text: Texts.privacyPolicy
                onClicked: page.model.openUrl(page.model.privacyUrl)
            }
        }

        Item { width: 1; height: 8 }
    }

    PageAppBar {
        id: bar
        visible: page.standalone
        width: parent.width
        height: page.standalone ? implicitHeight : 0
        areaSize: Qt.size(page.width, page.height)
        onBackClicked: page.closeRequested(undefined)
    }
}
