import QtQuick
import Orvella.Ui

// Placeholder of the Welcome step, replaced whole by the step itself.
StepPlaceholder {
    required property QtObject stepModel
    title: "Welcome"
    next: 2
}
