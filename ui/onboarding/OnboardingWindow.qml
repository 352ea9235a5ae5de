import QtQuick
import Orvella.Design
import Orvella.Ui

// The onboarding window: frameless, 560 x 720, the whole of it OnboardingView.
// OnboardingWindowController makes and shows it.
Window {
    id: root

    required property OnboardingViewModel model

    title: "Orvella"
    width: 560
    height: 720
    minimumWidth: 560
    maximumWidth: 560
    minimumHeight: 720
    maximumHeight: 720
    // See-through outside the rounded backdrop where a compositor runs; the backdrop's colour
    // otherwise, so the square corners match it.
    color: root.model.roundedCorners ? "transparent" : WarmPalette.canvas

    OnboardingView {
        anchors.fill: parent
        model: root.model
        // Moved by dragging its background.
        onMoveRequested: root.startSystemMove()
    }
}
