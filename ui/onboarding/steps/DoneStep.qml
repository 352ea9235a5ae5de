import QtQuick
import Orvella.Ui

// Placeholder of the Done step, replaced whole by the step itself.
StepPlaceholder {
    required property QtObject stepModel
    title: "Done"
    next: -1
}
