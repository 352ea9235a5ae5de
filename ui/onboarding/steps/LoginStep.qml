import QtQuick
import Orvella.Ui

// Placeholder of the Login step, replaced whole by the step itself.
StepPlaceholder {
    required property QtObject stepModel
    title: "Login"
    next: 1
}
