import QtQuick
import QtQuick.Controls
import Orvella.Design
import Orvella.Ui

// Step 0: "Welcome to Orvella", the hold-to-talk illustration, the subtitle with the hotkey,
// Sign in with Apple, Continue with Google, "or", Continue without an account; the waiting
// block with Cancel while a sign-in runs; the error line; Privacy · Terms. The headline comes
// in after 0.05 s, the illustration and subtitle after 0.2 s, the buttons after 0.35 s.
Item {
    id: root

    required property OnboardingState host
    required property LoginStepViewModel page

    property bool showHeadline: false
    property bool showSubtitle: false
    property bool showButtons: false
    Timer { interval: 50; running: true; onTriggered: root.showHeadline = true }
    Timer { interval: 200; running: true; onTriggered: root.showSubtitle = true }
    Timer { interval: 350; running: true; onTriggered: root.showButtons = true }

    component Shown: NumberAnimation { duration: ReduceMotion.enabled ? 0 : 500; easing.type: Easing.OutQuad }

    // The illustration's scale: 0.94, less (down to 0.6) on a window too low for the whole step
    // (a small screen), so the title and every way on fit together. The window asks for no more
    // than the step with the smallest illustration.
    readonly property real besideHero: {
        let height = 16
        const items = column.children
        for (let i = 0; i < items.length; ++i) {
            if (items[i] && items[i] !== heroFrame && items[i].visible)
                height += items[i].height
        }
        return height
    }
    readonly property real heroScale: Math.max(0.6, Math.min(0.94, (root.height - besideHero - 2) / 300))
    implicitHeight: besideHero + 300 * 0.6 + 2

    // A sign-in that ends without going on (it failed, or was cancelled) gives the focus back to
    // the button the user chose, not to the first one. Later, once the buttons are shown again.
    property Item chosenButton: null
    property bool wasLoading: false
    Connections {
        target: root.page
        function onStateChanged() {
            if (root.wasLoading && !root.page.isLoading && root.chosenButton)
                Qt.callLater(() => { if (root.chosenButton && root.chosenButton.visible) root.chosenButton.forceActiveFocus() })
            root.wasLoading = root.page.isLoading
        }
    }

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 80
        spacing: 0

        Column {
            width: parent.width
            spacing: 8
            opacity: root.showHeadline ? 1 : 0
            transform: Translate { y: root.showHeadline ? 0 : 10; Behavior on y { Shown {} } }
            Behavior on opacity { Shown {} }
            WarmLogo {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 46
            }
            WarmTitle {
                width: parent.width
                size: 26
                alignment: Text.AlignHCenter
                text: "Welcome to Orvella"
                wrapMode: Text.NoWrap
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 26 * 0.8
            }
        }

        // The hold-to-talk illustration in its 451.2 x 282 frame (at the scale 0.94).
        Item {
            id: heroFrame
            objectName: "heroFrame"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 480 * root.heroScale
            height: 300 * root.heroScale + 2
            scale: root.showSubtitle ? 1 : 0.97
            opacity: root.showSubtitle ? 1 : 0
            Behavior on scale { Shown {} }
            Behavior on opacity { Shown {} }
            Accessible.role: Accessible.Graphic
            Accessible.name: root.page.heroDescription
            WelcomeHero {
                id: hero
                objectName: "hero"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: 1
                // The 480 x 300 canvas at its scale, painted at that size: a scaled item would be
                // resampled at every frame.
                width: 480 * root.heroScale
                height: 300 * root.heroScale
                hotkey: root.page.hotkey
                // With reduce motion on: the still frame at 5.5 s.
                frozenAt: ReduceMotion.enabled ? 5.5 : NaN
                // While a sign-in waits for the browser it rests on its still frame.
                resting: root.page.isLoading
                Accessible.ignored: true
                // Not while the window is minimised or hidden: nothing would be drawn.
                running: visible && isNaN(frozenAt) && Window.visibility !== Window.Minimized
                         && Window.visibility !== Window.Hidden
            }
        }

        WarmSubtitle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 420)
            topPadding: 2
            alignment: Text.AlignHCenter
            text: root.page.subtitle
            opacity: root.showSubtitle ? 1 : 0
            transform: Translate { y: root.showSubtitle ? 0 : 10; Behavior on y { Shown {} } }
            Behavior on opacity { Shown {} }
        }

        Item { width: 1; height: 12 }

        // Waiting for the browser.
        Column {
            objectName: "waitingBlock"
            visible: root.page.isLoading
            width: parent.width
            spacing: 12
            bottomPadding: 18
            WarmSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                running: parent.visible
                Accessible.name: "Waiting for sign-in"
            }
            Text {
                objectName: "waitingText"
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: root.page.waitingText
                font: WarmFont.font(14, Font.DemiBold)
                color: WarmPalette.inkSoft
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            WarmTextButton {
                objectName: "cancelSignIn"
                anchors.horizontalCenter: parent.horizontalCenter
                title: "Cancel"
                link: true
                font: WarmFont.font(13, Font.DemiBold)
                color: WarmPalette.inkSoft
                hoverColor: WarmPalette.ink
                horizontalPadding: 10
                verticalPadding: 6
                ringRadius: 10
                onClicked: root.page.cancelSignIn()
            }
        }

        // The three ways on.
        Column {
            visible: !root.page.isLoading
            width: parent.width
            spacing: 0
            Column {
                width: parent.width
                spacing: 10
                opacity: root.showButtons ? 1 : 0
                transform: Translate { y: root.showButtons ? 0 : 14; Behavior on y { Shown {} } }
                Behavior on opacity { Shown {} }
                WarmButton {
                    id: appleButton
                    objectName: "appleButton"
                    width: parent.width
                    title: "Sign in with Apple"
                    systemImage: "apple.logo"
                    style: WarmButton.Dark
                    enabled: root.page.canChoose
                    focus: true
                    onClicked: {
                        root.chosenButton = appleButton
                        root.page.signInWithApple()
                    }
                }
                WarmButton {
                    id: googleButton
                    objectName: "googleButton"
                    width: parent.width
                    title: "Continue with Google"
                    systemImage: "g.circle.fill"
                    style: WarmButton.Light
                    enabled: root.page.canChoose
                    onClicked: {
                        root.chosenButton = googleButton
                        root.page.signInWithGoogle()
                    }
                }
            }
            Row {
                width: parent.width
                topPadding: 12
                bottomPadding: 12
                spacing: 10
                opacity: root.showButtons ? 1 : 0
                Behavior on opacity { Shown {} }
                Rectangle { anchors.verticalCenter: parent.verticalCenter; width: (parent.width - orText.width - 20) / 2; height: 1; color: WarmPalette.line }
                Text {
                    id: orText
                    text: "or"
                    font: WarmFont.font(12, Font.DemiBold)
                    color: WarmPalette.inkFaint
                    Accessible.ignored: true
                }
                Rectangle { anchors.verticalCenter: parent.verticalCenter; width: (parent.width - orText.width - 20) / 2; height: 1; color: WarmPalette.line }
            }
            WarmButton {
                objectName: "guestButton"
                width: parent.width
                title: "Continue without an account"
                trailingImage: "arrow.right"
                style: WarmButton.Soft
                enabled: root.page.canChoose
                opacity: root.showButtons ? 1 : 0
                transform: Translate { y: root.showButtons ? 0 : 14; Behavior on y { Shown {} } }
                Behavior on opacity { Shown {} }
                onClicked: root.page.continueWithoutAccount()
            }
        }

        Text {
            objectName: "loginError"
            // Off the accessibility bus while it says nothing, and on it before it shows, so
            // that screen readers hear the alert appear.
            Accessible.ignored: root.page.errorMessage === ""
            visible: !Accessible.ignored
            width: parent.width
            topPadding: 8
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: OutsideText.head(root.page.errorMessage)
            font: WarmFont.font(13, Font.DemiBold)
            color: WarmPalette.accentAlt
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 14
            bottomPadding: 22
            spacing: 6
            WarmTextButton {
                objectName: "privacyLink"
                anchors.verticalCenter: parent.verticalCenter
                title: "Privacy"
                link: true
                font: WarmFont.font(13, Font.DemiBold)
                color: WarmPalette.inkSoft
                hoverColor: WarmPalette.ink
                horizontalPadding: 10
                verticalPadding: 6
                ringRadius: 10
                onClicked: Qt.openUrlExternally(root.page.privacyUrl)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "·"
                font: WarmFont.font(12, Font.DemiBold)
                color: WarmPalette.inkSoft
                Accessible.ignored: true
            }
            WarmTextButton {
                objectName: "termsLink"
                anchors.verticalCenter: parent.verticalCenter
                title: "Terms"
                link: true
                font: WarmFont.font(13, Font.DemiBold)
                color: WarmPalette.inkSoft
                hoverColor: WarmPalette.ink
                horizontalPadding: 10
                verticalPadding: 6
                ringRadius: 10
                onClicked: Qt.openUrlExternally(root.page.termsUrl)
            }
        }
    }
}
