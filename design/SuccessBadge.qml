import QtQuick
import Orvella.Design

// A green disc that springs in (from 0.4 of its size, fading in) and then draws a white
// checkmark. With reduce motion on, the full disc and the complete checkmark show at once.
Item {
    id: root

    property real size: 40
    property bool shown: false

    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "Done"

    Item {
        id: badge
        objectName: "badge"
        anchors.fill: parent
        scale: root.shown || ReduceMotion.enabled ? 1 : 0.4
        opacity: root.shown || ReduceMotion.enabled ? 1 : 0
        Behavior on scale { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.snappy } }
        Behavior on opacity { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.snappy } }

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: WarmPalette.green
        }

        // Created when `shown` turns true, so the checkmark starts drawing then.
        Loader {
            anchors.fill: parent
            active: root.shown
            sourceComponent: DrawnCheckmark {
                objectName: "checkmark"
                color: "white"
                lineWidth: Math.max(root.size * 0.11, 1.6)
                delay: 0.08
            }
        }
    }

    // On screen: shown itself, inside a window that is shown. A view built hidden (a later page,
    // a Loader not yet active) starts when it first comes on screen, not when it is created.
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
    onOnScreenChanged: if (onScreen) root.shown = true
    Component.onCompleted: if (onScreen) root.shown = true
}
