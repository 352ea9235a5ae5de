import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The version and "Check for updates", centred, without a card.
Item {
    id: root

    required property SettingsTab host
    required property AccountSettingsViewModel page

    implicitHeight: row.implicitHeight + 4

    RowLayout {
        id: row
        y: 4
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        Text {
            objectName: "versionLine"
            textFormat: Text.PlainText
            text: root.page.versionLine
            font: WarmFont.font(11, Font.Normal)
            color: HomeColors.textSecondary
            opacity: 0.7
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            text: "\u00b7"
            font: WarmFont.font(11, Font.Normal)
            color: HomeColors.textSecondary
            opacity: 0.4
            Accessible.ignored: true
        }
        WarmTextButton {
            objectName: "checkForUpdates"
            title: "Check for updates"
            color: HomeColors.textSecondary
            font: WarmFont.font(11, Font.DemiBold)
            horizontalPadding: 4
            verticalPadding: 3
            onClicked: root.page.checkForUpdates()
        }
    }
}
