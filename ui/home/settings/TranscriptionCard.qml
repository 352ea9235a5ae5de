import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Transcription: voice commands, the language (locked to English in offline mode) and the output
// mode block, which shows only the modes the language allows.
CardModifier {
    id: root

    required property SettingsTab host
    required property WritingSettingsViewModel page
    readonly property HomeViewModel vm: host.vm

    SectionHeader { title: "Transcription" }

    SettingRow {
        objectName: "voiceCommandsRow"
        Layout.fillWidth: true
        title: "Voice commands"
        subtitle: "Punctuation and actions by voice"
        isOn: root.vm.voiceCommands
        onToggled: on => root.page.setSetting("voiceCommands", on)
    }
    SettingsDivider {}
    SettingsPickerRow {
        objectName: "languageRow"
        Layout.fillWidth: true
        opacity: root.vm.offlineMode ? 0.6 : 1.0
        title: "Language"
        subtitle: root.vm.offlineMode ? "Only English available in offline mode" : "Auto-detect supports mixed languages"
        pickerWidth: 150
        pickerEnabled: !root.vm.offlineMode
        readonly property var picker: root.page.picker("language", root.vm.language)
        model: picker.labels
        currentIndex: picker.index
        onActivated: index => root.page.choose("language", root.vm.language, index)
    }
    SettingsDivider {}

    ColumnLayout {
        objectName: "outputModeBlock"
        Layout.fillWidth: true
        spacing: 8
        visible: outputRows.count > 0

        Text {
            text: "Output mode"
            font: WarmFont.font(13, Font.DemiBold)
            color: HomeColors.textPrimary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Repeater {
            id: outputRows
            model: root.page.outputModeRows(root.vm.language, root.vm.offlineMode, root.vm.outputMode)
            OutputModeOption {
                required property var modelData
                objectName: "outputMode_" + modelData.value
                Layout.fillWidth: true
                title: modelData.title
                example: modelData.example
                subtitle: modelData.subtitle
                isSelected: modelData.selected
                onPicked: root.page.selectOutputMode(modelData.value)
            }
        }
    }

    Connections {
        target: root.vm
        function onVoiceCommandsChanged() { root.page.announceSwitch("Voice commands", root.vm.voiceCommands) }
        function onLanguageChanged() { root.page.announceLanguage(root.vm.language) }
    }
}
