import QtQuick
import Orvella.Ui

// Placeholder of the Contact e-mail step, replaced whole by the step itself.
StepPlaceholder {
    required property QtObject stepModel
    title: "Contact e-mail"
    next: 11
}
