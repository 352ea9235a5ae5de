import QtQuick
import Orvella.Design

// WarmSpringAnimation for colours.
ColorAnimation {
    property WarmSpring spring: WarmAnimation.smooth

    duration: ReduceMotion.enabled ? 0 : spring.duration
    easing: spring.easing
}
