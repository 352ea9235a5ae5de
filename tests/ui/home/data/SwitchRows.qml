import QtQuick
import QtQuick.Layouts
import Orvella.Ui

// Two switch rows in a card, bound to the settings model, as a settings card lays them out.
Window {
    id: root

    required property HomeViewModel model

    title: "Switches"
    width: 400
    height: 200

    CardModifier {
        x: 20
        y: 20
        width: 360

        SettingRow {
            objectName: "soundsRow"
            Layout.fillWidth: true
            title: "Play sounds"
            subtitle: "A tone when recording starts and stops"
            isOn: root.model.playSounds
            onToggled: on => root.model.playSounds = on
        }
        SettingRow {
            objectName: "historyRow"
            Layout.fillWidth: true
            title: "Keep history"
            subtitle: "Store each dictation"
            isOn: root.model.historyEnabled
            onToggled: on => root.model.historyEnabled = on
        }
    }
}
