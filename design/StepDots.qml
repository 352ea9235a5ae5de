import QtQuick
import Orvella.Design

// The onboarding's progress dots: finished steps are small ink dots, the current step an ink
// pill, steps to come pale dots. Widths and colours follow `current` with the gentle spring.
// Read out as one element, "Step 2 of 5".
Row {
    id: root

    property int current: 0
    property int total: 0     // never negative

    spacing: 6
    height: 5
    Accessible.role: Accessible.StaticText
    Accessible.name: StepDotStates.label(current, total)

    Repeater {
        model: Math.max(0, root.total)
        Rectangle {
            readonly property int state: StepDotStates.state(index, root.current)
            anchors.verticalCenter: parent.verticalCenter
            height: 5
            radius: 2.5
            width: state === StepDotStates.Current ? 18 : 5
            color: state === StepDotStates.Upcoming ? WarmPalette.line : WarmPalette.ink
            Accessible.ignored: true
            Behavior on width { WarmSpringAnimation { spring: WarmAnimation.gentle } }
            Behavior on color { WarmSpringColorAnimation { spring: WarmAnimation.gentle } }
        }
    }
}
