import QtQuick
import Orvella.Ui

// Placeholder of the Features step, replaced whole by the step itself.
StepPlaceholder {
    required property QtObject stepModel
    title: "Features"
    next: 10
}
