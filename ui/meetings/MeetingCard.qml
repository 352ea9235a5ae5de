import QtQuick
import Orvella.Design

// The card of the review and the saved-meeting detail: the column's full width, content flush
// left inside 18 px of padding, a white rounded rectangle with a hairline and a soft shadow.
// Content goes inside as children, laid out by the caller (a Column, say).
Item {
    id: root

    default property alias content: body.data
    property real padding: 18

    implicitHeight: body.childrenRect.height + 2 * padding

    MeetingGlow {
        x: 0
        y: 4
        width: root.width
        height: root.height
        glowRadius: 6
        spread: 0
        cornerRadius: 16 + glowRadius
        color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.05)
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(1, 1, 1, 0.94)
        border.width: 1
        border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.06)
    }
    Item {
        id: body
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        height: root.height - 2 * root.padding
    }
}
