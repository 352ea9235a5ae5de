import QtQuick
import Orvella.Design

// The head of a section of notes, the review or a saved meeting: a violet symbol and a title.
Row {
    property string title
    property string icon

    spacing: 6

    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: parent.icon
        size: 11
        font.weight: Font.DemiBold
        color: WarmPalette.accentBright
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: parent.title
        font: WarmFont.font(12.5, Font.Bold)
        color: WarmPalette.ink
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
