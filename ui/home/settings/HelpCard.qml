import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Help & support: the support address ("Email") and the web site ("Open").
CardModifier {
    id: root

    required property SettingsTab host
    required property AccountSettingsViewModel page

    SectionHeader { title: "Help & support" }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        SymbolIcon { name: "envelope.fill"; size: 14; color: HomeColors.accent }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: root.page.supportAddress
                font: WarmFont.font(13, Font.DemiBold)
                color: HomeColors.textPrimary
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                Layout.fillWidth: true
                text: "Bug reports, feedback, or questions"
                font: WarmFont.font(11, Font.Normal)
                color: HomeColors.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        WarmTextButton {
            objectName: "email"
            title: "Email"
            font: WarmFont.font(11, Font.DemiBold)
            color: HomeColors.accent
            horizontalPadding: 4
            verticalPadding: 3
            onClicked: root.page.openSupportMail()
        }
    }
    SettingsDivider {}
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        SymbolIcon { name: "globe"; size: 14; color: HomeColors.accent }
        Text {
            Layout.fillWidth: true
            text: root.page.websiteHost
            font: WarmFont.font(13, Font.DemiBold)
            color: HomeColors.textPrimary
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        WarmTextButton {
            objectName: "openWebsite"
            title: "Open"
            font: WarmFont.font(11, Font.DemiBold)
            color: HomeColors.accent
            horizontalPadding: 4
            verticalPadding: 3
            onClicked: root.page.openWebsite()
        }
    }
}
