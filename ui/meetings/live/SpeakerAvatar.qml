import QtQuick
import Orvella.Design

// A speaker's round mark: the tint at 0.15 inside a ring of the tint at 0.3, the initial in
// bold at 0.45 of the diameter.
Item {
    id: root

    property real size: 26
    property string initial
    property color tint: WarmPalette.inkSoft

    width: size
    height: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.15)
        border.width: 1
        border.color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.3)
    }
    Text {
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: root.initial
        font: WarmFont.font(root.size * 0.45, Font.Bold)
        color: root.tint
    }
}
