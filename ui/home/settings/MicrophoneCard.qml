import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Microphone: the default input and whether it is external.
CardModifier {
    id: root

    required property SettingsTab page
    required property VoiceSettingsModel card

    SectionHeader { title: "Microphone" }

    InputDeviceInfoRow {
        Layout.fillWidth: true
        voice: root.card
    }
}
