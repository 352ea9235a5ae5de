import QtQuick
import Orvella.Design
import Orvella.Ui

// The meetings tab's home: the header and the column of cards.
Item {
    id: root

    required property MeetingTabViewModel tab
    required property var page

    Text {
        objectName: "screenTitle"
        x: 30
        y: 26
        text: "Meetings"
        font: WarmFont.font(22, Font.Bold, -0.5)
        color: WarmPalette.ink
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
