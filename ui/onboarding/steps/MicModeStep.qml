import QtQuick
import Orvella.Ui

// Placeholder of the Microphone step, replaced whole by the step itself.
StepPlaceholder {
    required property QtObject stepModel
    title: "Microphone"
    next: 6
}
