import QtQuick
import Orvella.Design

// The review's card frame: white at 0.94, corner radius 16, a 1 px inner border of ink at
// 0.06, padding 18; the content goes inside as children and sets the height.
Rectangle {
    id: root

    default property alias content: body.data
    property real padding: 18

    implicitHeight: body.childrenRect.height + 2 * padding
    radius: 16
    color: Qt.rgba(1, 1, 1, 0.94)
    border.width: 1
    border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.06)

    Item {
        id: body
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        height: childrenRect.height
    }
}
