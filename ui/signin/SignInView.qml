import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The sign-in window's content, 380 x 400: logo, title, the provider buttons or the waiting
// block, the error line (which keeps its place when empty) and "Not now".
Rectangle {
    id: root

    required property SignInViewModel model

    implicitWidth: 380
    implicitHeight: 400
    color: WarmPalette.canvas

    // The first control has the focus when the window opens.
    Component.onCompleted: firstButton.forceActiveFocus()

    Shortcut {
        sequences: ["Escape"]
        onActivated: root.model.dismiss()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        spacing: 0

        WarmLogo {
            size: 48
            Layout.topMargin: 44
            Layout.alignment: Qt.AlignHCenter
        }

        Text {
            objectName: "title"
            text: "Sign in"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: WarmFont.font(22, Font.Bold, -0.5)
            color: WarmPalette.ink
            Layout.topMargin: 6
            Layout.alignment: Qt.AlignHCenter
        }

        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 20
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 108

            Column {
                objectName: "providerButtons"
                anchors.fill: parent
                spacing: 10
                visible: !root.model.waiting

                WarmButton {
                    id: firstButton
                    objectName: "appleButton"
                    width: parent.width
                    title: "Sign in with Apple"
                    systemImage: "apple.logo"
                    style: WarmButton.Dark
                    onClicked: root.model.startAppleSignIn()
                }
                WarmButton {
                    objectName: "googleButton"
                    width: parent.width
                    title: "Continue with Google"
                    systemImage: "g.circle.fill"
                    style: WarmButton.Light
                    onClicked: root.model.startGoogleSignIn()
                }
            }

            Column {
                objectName: "waitingBlock"
                anchors.centerIn: parent
                width: parent.width
                spacing: 10
                visible: root.model.waiting

                WarmSpinner {
                    objectName: "waitingSpinner"
                    anchors.horizontalCenter: parent.horizontalCenter
                    Accessible.name: "Waiting for sign-in"
                    running: root.model.waiting
                    width: 32
                    height: 32
                }
                Text {
                    objectName: "waitingText"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: root.model.waitingText
                    // Static text with its words; a screen reader hears a new status as the
                    // name changes.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font: WarmFont.font(13, Font.DemiBold)
                    color: WarmPalette.inkSoft
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
                WarmTextButton {
                    objectName: "cancelLink"
                    anchors.horizontalCenter: parent.horizontalCenter
                    title: "Cancel"
                    link: true
                    font: WarmFont.font(13, Font.DemiBold)
                    color: WarmPalette.inkSoft
                    hoverColor: WarmPalette.ink
                    horizontalPadding: 10
                    verticalPadding: 6
                    ringRadius: 10
                    onClicked: root.model.cancelWaiting()
                }
            }
        }

        Text {
            objectName: "errorLine"
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.minimumHeight: 18
            textFormat: Text.PlainText
            text: root.model.hasError ? OutsideText.head(root.model.errorMessage) : " "
            // An alert while it holds an error, so screen readers speak it when it appears.
            Accessible.role: root.model.hasError ? Accessible.AlertMessage : Accessible.StaticText
            Accessible.name: root.model.hasError ? root.model.errorMessage : ""
            font: WarmFont.font(12, Font.DemiBold)
            color: WarmPalette.accentAlt
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            opacity: root.model.hasError ? 1 : 0
        }

        WarmTextButton {
            objectName: "notNowLink"
            title: "Not now"
            Layout.topMargin: 4
            Layout.bottomMargin: 26
            Layout.alignment: Qt.AlignHCenter
            link: true
            font: WarmFont.font(13, Font.DemiBold)
            color: WarmPalette.inkSoft
            hoverColor: WarmPalette.ink
            horizontalPadding: 10
            verticalPadding: 6
            ringRadius: 10
            onClicked: root.model.dismiss()
        }
    }
}
