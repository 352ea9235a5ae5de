import QtQuick
import Orvella.Ui

// Placeholder of the Permissions step, replaced whole by the step itself.
StepPlaceholder {
    required property QtObject stepModel
    title: "Permissions"
    next: 6
}
