import QtQuick
import Orvella.Design

// Fades its content in while sliding it up by `distance` px, `delay` seconds after it first
// comes on screen, with the smooth spring. With reduce motion on the content is shown at once,
// in place. Once shown it stays shown.
//   Reveal { delay: 0.15; distance: 8; WarmTitle { ... } }
Item {
    id: root

    default property alias content: holder.data
    property real delay: 0       // seconds
    property real distance: 0    // px the content sits lower before it is revealed
    property bool shown: false

    implicitWidth: holder.children.length > 0 ? holder.children[0].implicitWidth : 0
    implicitHeight: holder.children.length > 0 ? holder.children[0].implicitHeight : 0

    Item {
        id: holder
        objectName: "revealContent"
        width: root.width
        height: root.height
        opacity: root.shown ? 1 : 0
        transform: Translate {
            id: slide
            y: root.shown ? 0 : root.distance
            Behavior on y { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.smooth } }
        }
        Behavior on opacity { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.smooth } }
    }

    Timer {
        id: delayTimer
        interval: Math.max(0, root.delay * 1000)
        onTriggered: root.shown = true
    }

    function appear() {
        if (root.shown || !root.onScreen)
            return
        if (ReduceMotion.enabled)
            root.shown = true
        else if (!delayTimer.running)
            delayTimer.start()
    }

    // On screen: shown itself, inside a window that is shown. A view built hidden (a later page,
    // a Loader not yet active) starts when it first comes on screen, not when it is created.
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
    Component.onCompleted: appear()
    onOnScreenChanged: appear()
}
