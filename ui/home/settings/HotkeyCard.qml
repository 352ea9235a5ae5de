import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Hotkey: the hold-to-talk key. Choosing another key saves, re-keys the listener and confirms.
CardModifier {
    id: root

    required property SettingsTab host
    required property GeneralSettingsViewModel page

    SectionHeader { title: "Hotkey" }

    SettingsPickerRow {
        objectName: "hotkeyRow"
        Layout.fillWidth: true
        title: "Trigger key"
        subtitle: "Press to start dictation"
        pickerWidth: 170
        model: root.page.hotkeyLabels
        currentIndex: root.page.hotkeyIndex
        onActivated: index => root.page.chooseHotkey(index)
    }
}
