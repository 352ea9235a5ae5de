import QtQuick
import Orvella.Design

// The shell of a pressable control: lifts its content under the pointer (a shadow and 1.5 px
// up; without shader effects only the 1.5 px) and shrinks it to `pressScale` while pressed, with the pointing hand over it while it is
// enabled. Content goes inside as children; `clicked` fires on a click while enabled.
//
// Lifted only when `lift` is set, the pointer hovers, the item is enabled, not pressed, and
// reduce motion is off. With reduce motion on it neither lifts nor shrinks.
Item {
    id: root

    default property alias content: body.data
    property real pressScale: 0.97
    property bool lift: true
    // View state; bound to the pointer by default, settable for previews.
    property bool hovering: cursor.hovered
    property bool pressed: tap.pressed

    readonly property bool lifted: lift && hovering && enabled && !pressed && !ReduceMotion.enabled
    readonly property bool shrunk: pressed && enabled && !ReduceMotion.enabled

    signal clicked()

    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height

    // 0..1, following `lifted` and `shrunk` with their own springs.
    property real liftAmount: lifted ? 1 : 0
    property real pressAmount: shrunk ? 1 : 0
    Behavior on liftAmount { WarmSpringAnimation { spring: WarmAnimation.spring(0.25, 0.75) } }
    Behavior on pressAmount { WarmSpringAnimation { spring: WarmAnimation.spring(0.22, 0.7) } }

    Item {
        id: body
        objectName: "pressableBody"
        width: root.width
        height: root.height
        y: -1.5 * root.liftAmount
        scale: 1 - (1 - root.pressScale) * root.pressAmount

        readonly property var dropShadow: ({
            horizontalOffset: 0,
            verticalOffset: 5 * root.liftAmount,
            radius: 9 * root.liftAmount,
            samples: 19,
            color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.14 * root.liftAmount)
        })
        layer.enabled: root.liftAmount > 0.001 && ShaderEffects.available
        layer.effect: ShaderEffects.available ? Qt.createComponent("qrc:/qt-project.org/imports/Orvella/Design/LayerDropShadow.qml", Component.PreferSynchronous, body) : null
    }

    PointingHandCursor {
        id: cursor
        enabled: root.enabled
    }

    TapHandler {
        id: tap
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: if (root.enabled) root.clicked()
    }

    // Keyboard: reached with Tab while enabled (a disabled item never takes focus), triggered
    // with Space, Enter or Return, with the focus ring around it while focused.
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (root.enabled && !event.isAutoRepeat && focusRing.activates(event.key)) {
            event.accepted = true
            root.clicked()
        }
    }
    FocusRing { id: focusRing; target: root; radius: 14 }

    Accessible.role: Accessible.Button
    Accessible.focusable: root.enabled
    // Reports the disabled state to assistive technology (see ControlAccessibility).
    readonly property bool accessibleStates: ControlAccessibility.installed
    Accessible.onPressAction: if (root.enabled) root.clicked()
}
