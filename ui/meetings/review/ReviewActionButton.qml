import QtQuick
import Orvella.Design

// A bordered secondary button of the review's header: symbol and title, 32 high, white at 0.9.
// `dark` draws the ink pill of "Done" and "Make notes" instead.
PressableStyle {
    id: root

    property string title
    property string icon
    property string help
    property bool dark: false
    property real horizontalPadding: 11

    pressScale: 0.97
    lift: true
    implicitWidth: label.implicitWidth + 2 * horizontalPadding
    implicitHeight: 32
    opacity: enabled ? 1 : 0.55
    Accessible.name: title
    Accessible.description: help

    Rectangle {
        width: root.width
        height: root.height
        radius: 8
        color: root.dark ? WarmPalette.ink : Qt.rgba(1, 1, 1, 0.9)
        border.width: root.dark ? 0 : 1
        border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.08)

        Row {
            id: label
            anchors.centerIn: parent
            spacing: 5
            SymbolIcon {
                visible: root.icon.length > 0
                name: root.icon
                size: 11
                color: root.dark ? "white" : WarmPalette.ink
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: root.title
                font: WarmFont.font(12.5, Font.Bold)
                color: root.dark ? "white" : WarmPalette.ink
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
            }
        }
    }
}
