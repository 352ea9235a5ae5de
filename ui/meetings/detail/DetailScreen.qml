import QtQuick
import Orvella.Design
import Orvella.Ui

// Placeholder of the meeting screen, replaced whole by its own view.
Item {
    id: root

    required property MeetingTabViewModel tab
    required property var page

    Text {
        objectName: "screenTitle"
        anchors.centerIn: parent
        text: "Meeting"
        font: WarmFont.font(22, Font.Bold)
        color: WarmPalette.ink
    }
}
