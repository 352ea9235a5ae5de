import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Recording: four switches showing the settings model's fields; a flip goes through the card's
// model. Each change of the field, whoever made it (the recorder turns sounds off for an
// external microphone), is confirmed with its short name.
CardModifier {
    id: root

    required property SettingsTab host
    required property GeneralSettingsViewModel page
    readonly property HomeViewModel vm: host.vm

    SectionHeader { title: "Recording" }

    SettingRow {
        objectName: "continuousModeRow"
        Layout.fillWidth: true
        title: "Continuous mode"
        subtitle: "Toggle recording on/off instead of hold"
        isOn: root.vm.continuousMode
        onToggled: on => root.page.setSetting("continuousMode", on)
    }
    SettingsDivider {}
    SettingRow {
        objectName: "showOverlayRow"
        Layout.fillWidth: true
        title: "Show recording pill"
        subtitle: "Floating pill while recording"
        isOn: root.vm.showOverlay
        onToggled: on => root.page.setSetting("showOverlay", on)
    }
    SettingsDivider {}
    SettingRow {
        objectName: "playSoundsRow"
        Layout.fillWidth: true
        title: "Play sounds"
        subtitle: "Chime when the mic is ready"
        isOn: root.vm.playSounds
        onToggled: on => root.page.setSetting("playSounds", on)
    }
    SettingsDivider {}
    SettingRow {
        objectName: "silenceNotificationRow"
        Layout.fillWidth: true
        title: "Silence alert"
        subtitle: "Nudge when holding key but silent"
        isOn: root.vm.silenceNotification
        onToggled: on => root.page.setSetting("silenceNotification", on)
    }

    Connections {
        target: root.vm
        function onContinuousModeChanged() { root.page.announceSwitch("Continuous mode", root.vm.continuousMode) }
        function onShowOverlayChanged() { root.page.announceSwitch("Recording pill", root.vm.showOverlay) }
        function onPlaySoundsChanged() { root.page.announceSwitch("Sounds", root.vm.playSounds) }
        function onSilenceNotificationChanged() { root.page.announceSwitch("Silence alert", root.vm.silenceNotification) }
    }
}
