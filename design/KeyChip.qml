import QtQuick
import Orvella.Design

// A small key cap with a label, standing on a darker lip.
Item {
    id: root

    property string label

    implicitWidth: text.implicitWidth + 16
    implicitHeight: 22
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Rectangle {
        width: parent.width
        height: parent.height
        y: 1
        radius: 5
        color: "#DCD8D1"
    }
    Rectangle {
        anchors.fill: parent
        radius: 5
        color: "#F3F1ED"
        border.width: 1
        border.color: WarmPalette.line
    }
    Text {
        id: text
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: root.label
        font: WarmFont.font(12, Font.Bold)
        color: WarmPalette.ink
        Accessible.ignored: true
    }
}
