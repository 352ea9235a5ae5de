import QtQuick
import Orvella.Design
import Orvella.Ui

// The onboarding's root view: the backdrop, the progress header (dots and back button) on the
// steps that have one, and the step area, where every visit of a step gets a fresh item of the
// step's QML file (see OnboardingSteps.h). A step comes in 36 px from the right (from the left
// when the move went back) with the gentle spring while fading in; the step it replaces fades
// out in 0.14 s and is then destroyed. With reduce motion on both are a plain cross-fade.
Item {
    id: root
    objectName: "onboardingView"

    required property OnboardingViewModel model
    readonly property OnboardingState state: model.state
    // The step's item on screen (tests look at it); null for a step that shows nothing.
    readonly property Item currentStepItem: stepArea.current ? stepArea.current.stepItem : null

    signal moveRequested()

    implicitWidth: 560
    implicitHeight: 720

    WarmBackdrop {
        id: backdrop
        layout: root.state.step
        radius: root.model.roundedCorners ? 10 : 0

        DragHandler {
            target: null
            onActiveChanged: if (active) root.moveRequested()
        }
    }

    Column {
        anchors.fill: parent
        clip: true

        Item {
            id: header
            objectName: "onboardingHeader"
            visible: root.model.headerVisible
            Accessible.ignored: !visible
            width: parent.width
            height: visible ? 18 + 32 : 0

            StepDots {
                objectName: "stepDots"
                Accessible.ignored: !header.visible
                anchors.horizontalCenter: parent.horizontalCenter
                y: 18 + (32 - height) / 2
                current: Math.max(0, root.model.dotIndex)
                total: root.model.dotCount
            }
            WarmBackButton {
                objectName: "backButton"
                visible: root.model.backTarget >= 0
                Accessible.ignored: !visible
                x: 28
                y: 18 + (32 - height) / 2
                accessibleName: "Back"
                onClicked: root.model.goBack()
            }
        }

        Item {
            id: stepArea
            objectName: "stepArea"
            width: parent.width
            height: parent.height - header.height

            property Item current: null
            // The step being built for the latest move, still off screen (null when none).
            property Item incoming: null

            // A step may move on while its item is being built (the contact e-mail step skips
            // itself as it appears): the next step is then shown once this one is in place.
            property bool building: false

            // The window's first step is built at once, so that the first frame has it. Every
            // later step is incubated while the step on screen stays, disabled, and the slide
            // starts once the new step is whole and has been drawn once, so no frame of the slide
            // waits for a step to be made. (The program's engine has no incubation controller,
            // so an incubation runs at once; with one it would run in slices between frames, but
            // the views inside a step would then make their delegates after the step is shown.)
            function showStep(synchronous) {
                if (stepArea.building) {
                    Qt.callLater(stepArea.showStep, false)
                    return
                }
                stepArea.building = true
                stepArea.place(synchronous)
                stepArea.building = false
            }

            function place(synchronous) {
                if (stepArea.incoming) {
                    // Overtaken by a newer move: dropped once its build ends.
                    stepArea.incoming.stale = true
                    stepArea.incoming = null
                }
                if (stepArea.priming) {
                    stepArea.priming.destroy()
                    stepArea.priming = null
                }
                if (stepArea.current)
                    stepArea.current.enabled = false // no clicks on a step that goes
                const url = root.model.stepUrl
                if (url.toString() === "") {
                    stepArea.present(null)
                    return
                }
                const component = Qt.createComponent(url)
                if (component.status !== Component.Ready) {
                    console.error("onboarding step", url, component.errorString())
                    stepArea.present(null)
                    return
                }
                const holder = holderComponent.createObject(stepArea, {
                    fromX: ReduceMotion.enabled ? 0 : (root.state.movingBack ? -36 : 36)
                })
                const stepModel = root.model.createStepModel(root.state.step, holder)
                const properties = {state: root.state, stepModel: stepModel}
                if (synchronous) {
                    holder.stepItem = component.createObject(holder, properties)
                    stepArea.present(holder, true)
                    return
                }
                stepArea.incoming = holder
                const incubator = component.incubateObject(holder, properties, Qt.Asynchronous)
                const built = function() {
                    if (incubator.status === Component.Loading || incubator.status === Component.Null)
                        return
                    if (incubator.status === Component.Error)
                        console.error("onboarding step", url, component.errorString())
                    holder.stepItem = incubator.object
                    if (holder.stale) {
                        holder.destroy()
                        return
                    }
                    stepArea.incoming = null
                    if (holder.stepItem)
                        holder.stepItem.anchors.fill = holder
                    stepArea.prime(holder)
                }
                if (incubator.status === Component.Loading)
                    incubator.onStatusChanged = built
                else
                    built()
            }

            // The built step is put in the scene nearly transparent for one frame, which lays out
            // its text and makes its nodes and glyphs; the slide starts with the next frame.
            // (Opacity 0 would leave its glyphs for the first frame of the slide.)
            property Item priming: null
            // Frames to wait for: the first one swapped may have been synchronised before.
            property int primingFrames: 0

            function prime(holder) {
                holder.opacity = 0.01
                stepArea.priming = holder
                stepArea.primingFrames = 2
                primeGuard.restart()
            }

            function primed() {
                const holder = stepArea.priming
                if (!holder)
                    return
                stepArea.priming = null
                primeGuard.stop()
                holder.opacity = 0
                stepArea.present(holder)
            }

            // The step on screen leaves (fades out and goes); `holder` comes in.
            function focusCurrent() {
                if (stepArea.current)
                    stepArea.current.forceActiveFocus()
            }

            function present(holder, firstStep) {
                const old = stepArea.current
                if (old)
                    old.leave()
                stepArea.current = holder
                if (!holder)
                    return
                if (holder.stepItem)
                    holder.stepItem.anchors.fill = holder
                // The step's own focus item (`focus: true`) takes the keyboard; the window's first
                // step once the window is made (its focus scope is not set up before).
                if (firstStep)
                    Qt.callLater(stepArea.focusCurrent)
                else
                    holder.forceActiveFocus()
                holder.enter()
            }

            Connections {
                target: root.Window.window
                enabled: stepArea.priming !== null
                function onFrameSwapped() {
                    if (--stepArea.primingFrames <= 0)
                        stepArea.primed()
                }
            }
            // Clicks meant for the step on screen never reach the one being primed above it.
            MouseArea {
                anchors.fill: parent
                z: 1
                enabled: stepArea.priming !== null
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
            }
            // A window that draws no frame (hidden, minimised) still moves on.
            Timer {
                id: primeGuard
                interval: 100
                onTriggered: stepArea.primed()
            }

            Connections {
                target: root.state
                function onStepChanged() { stepArea.showStep(false) }
            }
            Component.onCompleted: showStep(true)
        }
    }

    Component {
        id: holderComponent

        FocusScope {
            id: holder
            objectName: "stepHolder"
            property real fromX: 0
            property Item stepItem: null
            // Built for a move that a newer one overtook.
            property bool stale: false
            width: stepArea.width
            height: stepArea.height
            x: fromX
            opacity: 0

            function enter() {
                if (ReduceMotion.enabled)
                    fadeIn.start()
                else
                    slideIn.start()
            }
            function leave() {
                enabled = false
                slideIn.stop()
                fadeIn.stop()
                fadeOut.start()
            }

            ParallelAnimation {
                id: slideIn
                WarmSpringAnimation { target: holder; property: "x"; to: 0; spring: WarmAnimation.gentle }
                WarmSpringAnimation { target: holder; property: "opacity"; to: 1; spring: WarmAnimation.gentle }
            }
            NumberAnimation {
                id: fadeIn
                target: holder; property: "opacity"; to: 1; duration: 200
            }
            SequentialAnimation {
                id: fadeOut
                NumberAnimation { target: holder; property: "opacity"; to: 0; duration: 140; easing.type: Easing.OutQuad }
                ScriptAction { script: holder.destroy() }
            }
        }
    }
}
