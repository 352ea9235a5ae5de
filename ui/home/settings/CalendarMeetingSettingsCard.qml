import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Meetings: call detection, calendar meetings and their automatic start, written straight to
// the settings file (no card look, no dividers, no toasts).
ColumnLayout {
    id: root

    required property SettingsTab page
    required property GeneralSettingsModel card

    spacing: 10

    SectionHeader { title: "Meetings" }

    SettingRow {
        objectName: "callDetectionRow"
        Layout.fillWidth: true
        title: "Offer to record calls"
        subtitle: root.card.callRowSubtitle
        isOn: root.card.callDetectionOn
        onToggled: on => root.card.setCallDetection(on)
    }
    SettingRow {
        objectName: "calendarDetectionRow"
        Layout.fillWidth: true
        title: "Detect calendar meetings"
        subtitle: "Get a prompt to start Meeting Mode when a meeting on your calendar begins"
        isOn: root.card.calendarDetectionOn
        onToggled: on => root.card.setCalendarDetection(on)
    }
    SettingRow {
        objectName: "autoStartRow"
        Layout.fillWidth: true
        visible: root.card.calendarDetectionOn
        title: "Start automatically"
        subtitle: "Skip the prompt \u2014 Meeting Mode starts the moment the meeting does"
        isOn: root.card.autoStartOn
        onToggled: on => root.card.setAutoStart(on)
    }
    Text {
        objectName: "calendarHint"
        Layout.fillWidth: true
        visible: root.card.calendarDetectionOn
        textFormat: Text.PlainText
        text: root.card.calendarHint
        font: WarmFont.font(10, Font.Normal)
        color: HomeColors.textSecondary
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    RowLayout {
        Layout.fillWidth: true
        visible: root.card.calendarDetectionOn
        spacing: 6
        Text {
            Layout.maximumWidth: root.width - calendarButton.implicitWidth - 6
            textFormat: Text.PlainText
            text: root.card.calendarMissingHint
            font: WarmFont.font(10, Font.Normal)
            color: HomeColors.textSecondary
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        SettingsTextButton {
            id: calendarButton
            objectName: "openCalendarsFolder"
            title: root.card.calendarButton
            fontSize: 10
            color: WarmPalette.ink
            onClicked: root.card.openCalendarsFolder()
        }
        Item { Layout.fillWidth: true }
    }
}
