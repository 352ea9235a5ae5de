import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// A card: the content in a column (spacing 10, leading edge) padded 16 on all sides, as wide as
// the card is given, on a white rounded rectangle (radius 12) with a faint shadow and a faint
// ink edge. `padding: 0` gives the surface alone (the dashboard's and history's cards).
//
//   CardModifier {
//       SectionHeader { title: "Hotkey" }
//       SettingRow { Layout.fillWidth: true; ... }
//   }
Item {
    id: card

    default property alias content: body.data
    property real padding: 16
    property alias spacing: body.spacing

    implicitWidth: body.implicitWidth + 2 * padding
    implicitHeight: body.implicitHeight + 2 * padding

    // Shadow: ink at 0.04, one point down (a blur of 2 is approximated by a soft edge).
    Rectangle {
        x: 0
        y: 1
        width: parent.width
        height: parent.height
        radius: 12
        color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.04)
        antialiasing: true
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: WarmPalette.card
        border.width: 1
        border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.07)
        antialiasing: true
    }

    ColumnLayout {
        id: body
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: 10
    }
}
