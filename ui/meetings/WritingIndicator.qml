import QtQuick
import QtQuick.Controls
import Orvella.Design

// The line shown while notes are written: a small spinner and "Writing your notes…".
Row {
    spacing: 8

    BusyIndicator {
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        running: parent.visible
        Accessible.ignored: true
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "Writing your notes\u2026"
        font: WarmFont.font(13.5, Font.Bold)
        color: WarmPalette.accentAlt
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
