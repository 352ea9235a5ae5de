import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Ui

// The permission re-grant prompt: what changed, both permissions with their live state, and
// the closing button. `model` (RegrantView) holds the state and the actions. System fonts.
Rectangle {
    id: root

    required property RegrantView model

    width: 480
    height: 420
    color: palette.window

    component PermissionRow: Rectangle {
        id: row
        property string title
        property string subtitle
        property string help
        property bool granted
        property int permission
        property bool opened: true

        Layout.fillWidth: true
        implicitHeight: rowLayout.implicitHeight + 24
        radius: 10
        color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.08)

        RowLayout {
            id: rowLayout
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12

            Label {
                objectName: "status"
                textFormat: Text.PlainText
                text: row.granted ? "✔" : "⚠"
                font.pixelSize: 20
                color: row.granted ? "#2e9d4f" : "#e08a1e"
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label { textFormat: Text.PlainText; text: row.title; font.pixelSize: 14; font.weight: Font.DemiBold }
                Label {
                    textFormat: Text.PlainText
                    text: row.subtitle
                    font.pixelSize: 12
                    opacity: 0.7
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                }
                Label {
                    // Where no settings panel could be opened, how to grant it by hand.
                    visible: !row.granted && !row.opened
                    textFormat: Text.PlainText
                    text: row.help
                    font.pixelSize: 12
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                }
            }
            Button {
                objectName: "openSettings"
                visible: !row.granted
                text: "Open Settings"
                onClicked: row.opened = root.model.openSettings(row.permission)
                // Return presses the focused button, as Space does; elsewhere it closes.
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 18

        Label { textFormat: Text.PlainText; text: root.model.title; font.pixelSize: 18; font.bold: true }
        Label {
            textFormat: Text.PlainText
            text: root.model.explanation
            font.pixelSize: 13
            opacity: 0.7
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        PermissionRow {
            objectName: "accessibilityRow"
            title: "Accessibility"
            subtitle: "Required so Orvella can type at your cursor"
            help: root.model.accessibilityHelp
            granted: root.model.axNow
            permission: 0
        }
        PermissionRow {
            objectName: "microphoneRow"
            title: "Microphone"
            subtitle: "Required to record your voice for transcription"
            help: root.model.microphoneHelp
            granted: root.model.micNow
            permission: 1
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Item { Layout.fillWidth: true }
            Button {
                objectName: "closeButton"
                text: root.model.buttonLabel
                highlighted: true
                onClicked: root.model.dismiss()
            }
        }
    }

    focus: true
    Keys.onReturnPressed: root.model.dismiss()
    Keys.onEnterPressed: root.model.dismiss()
}
