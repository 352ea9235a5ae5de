import QtQuick
import Orvella.Design

// A section head: the symbol, then the title.
Row {
    property string title
    property string icon

    spacing: 6
    SymbolIcon {
        name: parent.icon
        size: 11
        color: WarmPalette.inkSoft
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        text: parent.title
        font: WarmFont.font(12, Font.Bold)
        color: WarmPalette.inkSoft
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
}
