import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Account: who is signed in, with "Sign out"; or "Not signed in" with "Sign in".
CardModifier {
    id: root

    required property SettingsTab host
    required property AccountSettingsViewModel page

    SectionHeader { title: "Account" }

    RowLayout {
        Layout.fillWidth: true
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "accountCardName"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: root.page.signedIn ? OutsideText.line(root.page.nameLine) : "Not signed in"
                font: WarmFont.font(13, Font.DemiBold)
                color: HomeColors.textPrimary
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "accountCardDetail"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: root.page.signedIn ? OutsideText.line(root.page.emailLine) : "Sign in to e-mail meeting notes to yourself."
                font: WarmFont.font(11, Font.Normal)
                color: HomeColors.textSecondary
                // An address on one line, cut in its middle as the sidebar cuts it; the
                // sentence of the signed-out card wraps.
                wrapMode: root.page.signedIn ? Text.NoWrap : Text.WordWrap
                elide: root.page.signedIn ? Text.ElideMiddle : Text.ElideNone
                maximumLineCount: root.page.signedIn ? 1 : 3
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        WarmTextButton {
            objectName: root.page.signedIn ? "signOut" : "signIn"
            title: root.page.signedIn ? "Sign out" : "Sign in"
            color: root.page.signedIn ? Qt.rgba(0.9, 0.22, 0.21, 0.7) : HomeColors.accent
            font: WarmFont.font(11, Font.DemiBold)
            horizontalPadding: 4
            verticalPadding: 3
            onClicked: root.page.signedIn ? root.page.signOut() : root.page.requestSignIn()
        }
    }
}
