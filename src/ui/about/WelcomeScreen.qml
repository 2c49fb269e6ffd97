pragma ComponentBehavior: Bound
import QtQuick
import Pelmora.Ui

// The welcome pages: the language choice and a close button at the top; a heading,
// an introduction, three page cards side by side (the neighbours peek in at the sides)
// and one dot per page; and a full-width button that leads through the pages and ends
// the welcome on the last one. Wheel, track-pad, swipe and the Left and Right keys
// (mirrored in right-to-left layouts) turn the pages.
FocusScope {
    id: screen

    required property WelcomeScreenModel model
    signal closeRequested(var result)

    readonly property real contentWidth: Math.min(screen.width, 560) - 32
    readonly property real cardWidth: screen.contentWidth * 0.88
    readonly property real cardStep: screen.cardWidth + 16
    readonly property int direction: screen.LayoutMirroring.enabled ? -1 : 1
    // The page the view shows, between whole pages while it moves.
    property real pagePosition: 0

    focus: true
    Component.onCompleted: {
        screen.pagePosition = screen.model.currentPage
        screen.forceActiveFocus()
    }

    function turnBy(step: int): void {
        screen.model.goToPage(screen.model.currentPage + step)
    }

    // A swipe moves the pages with the pointer, a little past the first and last.
    function dragTo(position: real): void {
        screen.pagePosition = Math.max(-0.3, Math.min(screen.model.pageCount - 0.7, position))
    }

    // The nearest page once the swipe ends; staying on the same page springs back.
    function settleAfterSwipe(): void {
        if (screen.model.goToPage(Math.max(0, Math.min(screen.model.pageCount - 1, Math.round(screen.pagePosition)))))
            return
        settle.to = screen.model.currentPage
        settle.restart()
    }

    Keys.onLeftPressed: screen.turnBy(-screen.direction)
    Keys.onRightPressed: screen.turnBy(screen.direction)

    Connections {
        target: screen.model
        function onPageChangeRequested(scrollToTop: bool): void {
            settle.stop()
            turnPages.to = screen.model.currentPage
            scrollUp.to = 0
            scrollUp.duration = scrollToTop && scroller.contentY >= 1 ? Theme.duration(700) : 0
            turn.restart()
        }
    }

    ParallelAnimation {
        id: turn
        NumberAnimation {
            id: turnPages
            target: screen
            property: "pagePosition"
            duration: Theme.duration(700)
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.4, 0, 0.2, 1, 1, 1]
        }
        NumberAnimation {
            id: scrollUp
            target: scroller
            property: "contentY"
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.4, 0, 0.2, 1, 1, 1]
        }
        onFinished: screen.model.pageChangeDone()
    }

    // A swipe that stays on its page springs back.
    NumberAnimation {
        id: settle
        target: screen
        property: "pagePosition"
        duration: Theme.duration(250)
        easing.type: Easing.OutCubic
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    BackgroundFill {
        anchors.fill: parent
    }

    Flickable {
        id: scroller
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: column.implicitHeight + bottomBar.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: (scroller.width - screen.contentWidth) / 2
            width: screen.contentWidth
            topPadding: 8
            spacing: 16

            PlainLabel {
                width: parent.width
                text: Texts.startUsingApp
                font.family: Theme.headlineSmall.font.family
                font.pixelSize: Theme.headlineSmall.font.pixelSize
                font.weight: Font.Bold
                lineHeight: Theme.headlineSmall.lineHeight
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            PlainLabel {
                width: parent.width
                text: Texts.crossPlatformText
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Item {
                id: pager
                objectName: "welcomePager"
                x: -column.x
                width: scroller.width
                height: Math.max(first.implicitHeight, second.implicitHeight, third.implicitHeight) + 16

                WelcomePage {
                    id: first
                    x: pager.cardX(0)
                    width: screen.cardWidth
                    height: pager.height - 16
                    glyph: Glyph.uploadFile
                    title: Texts.directUploads
                    text: Texts.directUploadsText
                }

                WelcomePage {
                    id: second
                    x: pager.cardX(1)
                    width: screen.cardWidth
                    height: pager.height - 16
                    glyph: Glyph.handshake
                    title: Texts.pairDevicesOnce
                    text: Texts.pairOnceText
                }

                WelcomePage {
                    id: third
                    x: pager.cardX(2)
                    width: screen.cardWidth
                    height: pager.height - 16
                    glyph: Glyph.moveToInbox
                    title: Texts.reviewIncomingFiles
                    text: Texts.inboxText
                }

                // The cards' places follow the shown page; right-to-left runs the other way.
                function cardX(page: int): real {
                    return (pager.width - screen.cardWidth) / 2
                        + (page - screen.pagePosition) * screen.cardStep * screen.direction
                }

                MouseArea {
                    id: swipe
                    property real startX: 0
                    property real startPosition: 0
                    anchors.fill: parent
                    enabled: !screen.model.animating
                    onPressed: (mouse) => {
                        settle.stop()
                        swipe.startX = mouse.x
                        swipe.startPosition = screen.pagePosition
                    }
                    onPositionChanged: (mouse) => screen.dragTo(swipe.startPosition
                        - (mouse.x - swipe.startX) / screen.cardStep * screen.direction)
                    onReleased: screen.settleAfterSwipe()
                }
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8

                Repeater {
                    model: screen.model.pageCount

                    Rectangle {
                        id: dot
                        required property int index
                        readonly property bool current: dot.index === screen.model.currentPage
                        width: dot.current ? 24 : 8
                        height: 8
                        radius: 4
                        color: dot.current ? Theme.primary
                            : Qt.rgba(Theme.onSurfaceVariant.r, Theme.onSurfaceVariant.g, Theme.onSurfaceVariant.b, 0.28)
                        Behavior on width { NumberAnimation { duration: Theme.duration(250) } }
                        Behavior on color { ColorAnimation { duration: Theme.duration(250) } }
                    }
                }
            }
        }
    }

    WelcomeWheelArea {
        anchors.fill: scroller
        model: screen.model
    }

    Item {
        id: appBar
        width: parent.width
        height: 56

        GradientBackdrop {
            anchors.fill: parent
            areaSize: Qt.size(screen.width, screen.height)
        }

        LanguagePicker {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            maxWidth: Math.min(360, screen.width - 80)
            value: screen.model.languageTag
            onSelected: (tag) => screen.model.selectLanguage(tag)
        }

        CloseIconButton {
            objectName: "welcomeClose"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            enabled: !screen.model.finishing
            onClicked: screen.model.finish()
        }
    }

    BottomActionButton {
        id: bottomBar
        objectName: screen.model.lastPage ? "welcome_get_started" : "welcome_next_page"
        text: screen.model.lastPage ? Texts.getStarted : Texts.next
        spacingLeft: Math.max(0, (screen.width - 560) / 2)
        spacingRight: Math.max(0, (screen.width - 560) / 2)
        enabled: !screen.model.finishing
        busy: screen.model.finishing
        onClicked: screen.model.next()
    }
}
