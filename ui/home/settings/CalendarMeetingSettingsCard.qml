import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Meetings: call detection, calendar meetings and their automatic start, changed through the
// section's model (no card look, no dividers, no toasts).
ColumnLayout {
    id: root

    required property SettingsTab host
    required property GeneralSettingsViewModel page

    spacing: 10

    SectionHeader { title: "Meetings" }

    SettingRow {
        objectName: "callDetectionRow"
        Layout.fillWidth: true
        title: "Offer to record calls"
        subtitle: root.page.callRowSubtitle
        isOn: root.page.callDetectionOn
        onToggled: on => root.page.setCallDetection(on)
    }
    SettingRow {
        objectName: "calendarDetectionRow"
        Layout.fillWidth: true
        title: "Detect calendar meetings"
        subtitle: "Get a prompt to start Meeting Mode when a meeting on your calendar begins"
        isOn: root.page.calendarDetectionOn
        onToggled: on => root.page.setCalendarDetection(on)
    }
    SettingRow {
        objectName: "autoStartRow"
        Layout.fillWidth: true
        visible: root.page.calendarDetectionOn
        title: "Start automatically"
        subtitle: "Skip the prompt \u2014 Meeting Mode starts the moment the meeting does"
        isOn: root.page.autoStartOn
        onToggled: on => root.page.setAutoStart(on)
    }
    Text {
        objectName: "calendarHint"
        Layout.fillWidth: true
        textFormat: Text.PlainText
        visible: root.page.calendarDetectionOn
        text: root.page.calendarHint
        font: WarmFont.font(10, Font.Normal)
        color: HomeColors.textSecondary
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    RowLayout {
        Layout.fillWidth: true
        visible: root.page.calendarDetectionOn
        spacing: 6
        Text {
            Layout.maximumWidth: root.width - calendarButton.implicitWidth - 6
            textFormat: Text.PlainText
            text: root.page.calendarMissingHint
            font: WarmFont.font(10, Font.Normal)
            color: HomeColors.textSecondary
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        WarmTextButton {
            id: calendarButton
            objectName: "openCalendarsFolder"
            title: root.page.calendarButton
            font: WarmFont.font(10, Font.DemiBold)
            color: WarmPalette.ink
            horizontalPadding: 4
            verticalPadding: 3
            onClicked: root.page.openCalendarsFolder()
        }
        Item { Layout.fillWidth: true }
    }
}
