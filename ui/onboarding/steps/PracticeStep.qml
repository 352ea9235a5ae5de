import QtQuick
import Orvella.Ui

// Placeholder of the Practice step, replaced whole by the step itself.
StepPlaceholder {
    required property QtObject stepModel
    title: "Practice"
    next: 7
}
