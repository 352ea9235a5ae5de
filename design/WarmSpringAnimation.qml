import QtQuick
import Orvella.Design

// A number animation played as one of the kit's springs; instant while reduce motion is on.
//   Behavior on x { WarmSpringAnimation { spring: WarmAnimation.gentle } }
NumberAnimation {
    property WarmSpring spring: WarmAnimation.smooth

    duration: ReduceMotion.enabled ? 0 : spring.duration
    easing: spring.easing
}
