import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Microphone: the default input and whether it is external.
CardModifier {
    id: root

    required property SettingsTab host
    required property VoiceSettingsViewModel page

    SectionHeader { title: "Microphone" }

    InputDeviceInfoRow {
        Layout.fillWidth: true
        voice: root.page
    }
}
