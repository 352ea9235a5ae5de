import QtQuick
import Orvella.Design

// The primary button of the review and the detail ("Done", "Make notes"): white bold text on
// an ink rounded rectangle, 32 high, pressed and lifted like every kit button.
PressableStyle {
    id: root

    property string title
    property real horizontalPadding: 16

    implicitWidth: label.implicitWidth + 2 * horizontalPadding
    implicitHeight: 32
    Accessible.name: root.title

    Rectangle {
        width: root.width
        height: root.height
        radius: 8
        color: WarmPalette.ink
        Text {
            id: label
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: root.title
            font: WarmFont.font(12.5, Font.Bold)
            color: "white"
            Accessible.ignored: true
        }
    }
}
