import QtQuick
import QtQuick.Controls
import Orvella.Design
import Orvella.Ui

// While the notes are written or refined: a small spinner with "Writing your notes…" over the
// four pulsing placeholder bars.
Column {
    id: root

    required property MeetingReviewViewModel model

    spacing: 12

    WritingIndicator {}

    PlaceholderBars {
        objectName: "writingBars"
        width: root.width
        model: root.model
    }
}
