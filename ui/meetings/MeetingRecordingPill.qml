import QtQuick
import Orvella.Design
import Orvella.Ui

// The capsule at the top of the live screen: the pulsing dot, the waveform, the elapsed time,
// the source chip ("Your mic" or the call application) and Stop. Everything comes from the
// tab; only the waveform, the clock text and the chip re-evaluate while recording.
Item {
    id: root

    required property MeetingTabViewModel tab

    implicitWidth: row.implicitWidth + 16 + 8
    implicitHeight: 48

    MeetingGlow {
        y: 6
        width: root.width
        height: root.height
        glowRadius: 7
        cornerRadius: root.height / 2 + glowRadius
        color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.14)
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.95)
        border.width: 1
        border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.08)
    }

    Row {
        id: row
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        PulsingRecordDot {
            anchors.verticalCenter: parent.verticalCenter
        }
        ScrollingWaveform {
            objectName: "pillWaveform"
            anchors.verticalCenter: parent.verticalCenter
            width: 132
            height: 24
            history: root.tab.waveform
        }
        // Digits in cells of one width, so the clock does not jiggle as it counts.
        Row {
            id: clock
            objectName: "pillElapsed"
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: root.tab.elapsedString
            TextMetrics { id: digit; font: WarmFont.font(13.5, Font.Bold); text: "0" }
            Repeater {
                model: root.tab.elapsedString.split("")
                delegate: Text {
                    required property string modelData
                    width: modelData >= "0" && modelData <= "9" ? digit.advanceWidth : implicitWidth
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: modelData
                    font: digit.font
                    color: WarmPalette.inkSoft
                    Accessible.ignored: true
                }
            }
        }
        Rectangle {
            objectName: "pillSource"
            anchors.verticalCenter: parent.verticalCenter
            width: chip.implicitWidth + 7 + 10
            height: 30
            radius: 15
            color: "#F3F1ED"
            Accessible.role: Accessible.StaticText
            Accessible.name: root.tab.pillSourceName
            Row {
                id: chip
                x: 7
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Image {
                    visible: root.tab.pillSourceIcon.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    sourceSize: Qt.size(36, 36)
                    smooth: true
                    source: root.tab.pillSourceIcon
                    Accessible.ignored: true
                }
                SymbolIcon {
                    visible: root.tab.pillSourceIcon.length === 0
                    anchors.verticalCenter: parent.verticalCenter
                    name: root.tab.pillHasApp ? "video.fill" : "mic.fill"
                    size: 10
                    font.weight: Font.DemiBold
                    color: WarmPalette.inkSoft
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: root.tab.pillSourceName
                    font: WarmFont.font(12.5, Font.Bold)
                    color: "#4A4640"
                    Accessible.ignored: true
                }
            }
        }
        PressableStyle {
            objectName: "pillStop"
            anchors.verticalCenter: parent.verticalCenter
            width: stopRow.implicitWidth + 26
            height: 32
            Accessible.name: "Stop"
            onClicked: root.tab.stop()
            Rectangle {
                width: parent.width
                height: parent.height
                radius: height / 2
                color: WarmPalette.ink
                Row {
                    id: stopRow
                    anchors.centerIn: parent
                    spacing: 6
                    Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 8; height: 8; radius: 2; color: "white" }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Stop"
                        font: WarmFont.font(12.5, Font.Bold)
                        color: "white"
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
