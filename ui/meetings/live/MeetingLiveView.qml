import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The live recording screen: the recording pill, the recording line and the transcript card,
// which takes the height left. The pill and the line are the meetings tab's shared pieces,
// handed in as components.
ColumnLayout {
    id: root

    required property MeetingLiveViewModel model
    property Component pill
    property Component recordingLine

    spacing: 0

    Loader {
        sourceComponent: root.pill
        active: root.pill !== null
        Layout.topMargin: 22
        Layout.alignment: Qt.AlignHCenter
    }
    Loader {
        sourceComponent: root.recordingLine
        active: root.recordingLine !== null
        Layout.topMargin: 10
        Layout.alignment: Qt.AlignHCenter
    }
    LiveTranscriptCard {
        model: root.model
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.topMargin: 16
        Layout.bottomMargin: 22
    }
}
