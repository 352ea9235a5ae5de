import QtQuick
import Orvella.Ui

// Placeholder of the Voice profile step, replaced whole by the step itself.
StepPlaceholder {
    required property QtObject stepModel
    title: "Voice profile"
    next: state.voiceProfileOnly ? -1 : 8
}
