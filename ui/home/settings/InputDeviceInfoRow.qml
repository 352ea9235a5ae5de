import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The current microphone: an earbuds symbol (accent) for an external input, a laptop otherwise;
// the device's name and a note. Follows the recorder's device-change notice through `voice`.
RowLayout {
    id: root

    required property VoiceSettingsViewModel voice

    spacing: 12
    Layout.topMargin: 6
    Layout.bottomMargin: 6

    SymbolIcon {
        objectName: "deviceSymbol"
        Layout.preferredWidth: 28
        name: root.voice.externalInput ? "airpodspro" : "laptopcomputer"
        size: 22
        color: root.voice.externalInput ? WarmPalette.accentBright : WarmPalette.ink
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            objectName: "deviceName"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: OutsideText.line(root.voice.deviceLine)
            font: WarmFont.font(13, Font.DemiBold)
            color: WarmPalette.ink
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "deviceNote"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: root.voice.deviceNote
            font: WarmFont.font(11, Font.Normal)
            color: WarmPalette.inkSoft
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
