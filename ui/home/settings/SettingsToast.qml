import QtQuick
import Orvella.Design
import Orvella.Ui

// The settings page's confirmation: white 12 semibold text on a black capsule at 0.75, 16
// above the bottom of the page. It slides up from the bottom edge with a fade in 0.2 s and
// leaves the same way in 0.3 s. For screen readers it is an alert while shown.
Item {
    id: root

    property string message
    property bool shown

    width: capsule.width
    height: capsule.height + 16
    visible: capsule.opacity > 0
    // An alert throughout (off the bus while hidden), so that a screen reader that asks late
    // still hears what a change of its name said.
    Accessible.role: Accessible.AlertMessage
    Accessible.name: shown ? message : ""
    Accessible.ignored: !shown

    Rectangle {
        id: capsule
        width: label.implicitWidth + 32
        height: label.implicitHeight + 20
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.75)
        y: root.shown ? 0 : root.height
        opacity: root.shown ? 1 : 0

        Behavior on y { NumberAnimation { duration: root.shown ? 200 : 300; easing.type: Easing.InOutQuad } }
        Behavior on opacity { NumberAnimation { duration: root.shown ? 200 : 300; easing.type: Easing.InOutQuad } }

        Text {
            id: label
            objectName: "toastText"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: root.message
            font: WarmFont.font(12, Font.DemiBold)
            color: "white"
            Accessible.ignored: true
        }
    }
}
