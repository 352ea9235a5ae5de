import QtQuick
import Orvella.Ui

// Placeholder of the Language step, replaced whole by the step itself.
StepPlaceholder {
    required property QtObject stepModel
    title: "Language"
    next: 4
}
