import QtQuick
import Orvella.Design
import Orvella.Ui

// The onboarding window: frameless, 560 x 720, the whole of it OnboardingView.
// OnboardingWindowController makes and shows it. On a screen lower than 720 px the window is as
// high as the screen allows; a step that can close up takes only the room it needs, and the
// view scrolls inside the window (the wheel, a drag, or the focus moving onto a control out of
// sight). Each step arrives at its top.
Window {
    id: root

    required property OnboardingViewModel model

    title: "Orvella"
    width: 560
    height: 720
    minimumWidth: 560
    maximumWidth: 560
    maximumHeight: 720
    // See-through outside the rounded backdrop where a compositor runs; the backdrop's colour
    // otherwise, so the square corners match it.
    color: root.model.roundedCorners ? "transparent" : WarmPalette.canvas

    Flickable {
        id: scroller
        objectName: "onboardingScroller"
        anchors.fill: parent
        contentWidth: width
        // As high as the window, or as the step needs when the window is lower than that.
        contentHeight: Math.max(height, view.neededHeight)
        // Scrolls only when the window is lower than the view (then the window is as high as
        // the screen, and a drag scrolls rather than moves it).
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        OnboardingView {
            id: view
            width: scroller.width
            height: scroller.contentHeight
            model: root.model
            // Moved by dragging its background.
            onMoveRequested: root.startSystemMove()
        }

    }

    // The control that takes the keyboard focus comes into sight (not a step as a whole, which
    // holds the focus for a moment as it arrives). A step's first control takes the focus as the
    // step is made, before its layout has placed it: it is brought into sight again once the
    // next frame's layout is done.
    property Item focusToReveal: null

    function reveal(item) {
        if (!item || scroller.contentHeight <= scroller.height || item.height > scroller.height / 2)
            return
        const top = item.mapToItem(view, 0, 0).y
        const bottom = top + item.height
        if (top < scroller.contentY)
            scroller.contentY = Math.max(0, top - 12)
        else if (bottom > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(scroller.contentHeight - scroller.height, bottom - scroller.height + 12)
    }

    // Every step arrives at its top (the step before may have been scrolled); its focused
    // control is then brought into sight as below.
    Connections {
        target: root.model.state
        function onStepChanged() { scroller.contentY = 0 }
    }

    onActiveFocusItemChanged: {
        root.focusToReveal = root.activeFocusItem
        root.reveal(root.activeFocusItem)
    }
    // afterAnimating comes after the frame's layout (polish), before it is drawn; listened to
    // only while a control waits to be brought into sight.
    Connections {
        target: root
        enabled: root.focusToReveal !== null
        function onAfterAnimating() {
            const item = root.focusToReveal
            root.focusToReveal = null
            if (item && item.activeFocus)
                root.reveal(item)
        }
    }
}
