import QtQuick
import Orvella.Design

// The tab's bordered secondary button (Copy, Export, Email, ...): a symbol and a title in ink
// on a white rounded rectangle, lifted under the pointer. A click runs `clicked` once.
PressableStyle {
    id: root

    property string title
    property string icon

    implicitWidth: row.implicitWidth + 22
    implicitHeight: 32
    pressScale: 0.97
    lift: true
    Accessible.name: root.title

    Rectangle {
        width: root.width
        height: root.height
        radius: 8
        color: Qt.rgba(1, 1, 1, 0.9)
        border.width: 1
        border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.08)

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 5
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: root.icon
                size: 11
                font.weight: Font.DemiBold
                color: WarmPalette.ink
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: root.title
                font: WarmFont.font(12, Font.Bold)
                color: WarmPalette.ink
                Accessible.ignored: true
            }
        }
    }
}
