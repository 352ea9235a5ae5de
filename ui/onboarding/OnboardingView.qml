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

    // The height the current step asks for (header included), at most the window's 720: a step
    // may give a smaller implicitHeight for low windows; others take the whole height.
    readonly property real neededHeight: {
        const step = root.currentStepItem
        const own = step && step.implicitHeight > 0 ? step.implicitHeight : implicitHeight
        return Math.min(implicitHeight, header.height + own)
    }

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

            // A step may move on while its item is being built (the contact e-mail step skips
            // itself as it appears): the next step is then shown once this one is in place.
            property bool building: false

            function showStep(firstStep) {
                if (stepArea.building) {
                    Qt.callLater(stepArea.showStep, false)
                    return
                }
                stepArea.building = true
                stepArea.place(firstStep)
                stepArea.building = false
            }

            // Unless the keyboard is already inside the step (a click or a key came first).
            function focusCurrent() {
                if (stepArea.current && !stepArea.current.activeFocus)
                    stepArea.current.forceActiveFocus()
            }

            // The files of the next steps (two), loaded ahead (keyed by address) while
            // the user rests on a step: the type loader's thread reads and compiles them and
            // the modules they import, so a first visit only makes its item. Only the
            // components are made ahead: no step item, no view model, nothing a step does as
            // it appears. `loadsAhead` is how many are ready (the benchmark and tests read it).
            property var loaded: ({})
            property var queue: []
            property int loadsAhead: 0

            function loadAhead() {
                stepArea.queue = root.model.stepUrlsAhead().map(url => url.toString())
                stepArea.loadNext()
                root.model.warmUpTextAhead()
            }

            // One file at a time, so the main thread's share of each load comes in small pieces.
            function loadNext() {
                while (stepArea.queue.length > 0) {
                    const key = stepArea.queue[0]
                    const known = stepArea.loaded[key]
                    if (known && known.status === Component.Loading)
                        return // its statusChanged calls this again
                    stepArea.queue.shift()
                    if (known)
                        continue
                    const component = QmlCompiles.load(key, stepArea)
                    stepArea.loaded[key] = component
                    if (component.status === Component.Loading) {
                        component.statusChanged.connect(() => stepArea.loadDone(key, component))
                        return
                    }
                    stepArea.loadDone(key, component)
                }
            }

            function loadDone(key, component) {
                if (component.status === Component.Error)
                    console.warn("onboarding step", key, "not loaded ahead:", component.errorString())
                else if (component.status === Component.Ready)
                    ++stepArea.loadsAhead
                Qt.callLater(stepArea.loadNext)
            }

            // Once a step has settled (its slide takes some 0.5 s), the steps after it load.
            Timer {
                id: loadAheadTimer
                interval: 600
                onTriggered: stepArea.loadAhead()
            }

            function place(firstStep) {
                const old = stepArea.current
                if (old)
                    old.leave()
                stepArea.current = null
                loadAheadTimer.restart()
                const url = root.model.stepUrl
                if (url.toString() === "")
                    return
                // A step whose file is not loaded yet (or failed to load ahead) is loaded here.
                let component = stepArea.loaded[url.toString()]
                if (!component || component.status !== Component.Ready)
                    component = Qt.createComponent(url)
                if (component.status !== Component.Ready) {
                    console.error("onboarding step", url, component.errorString())
                    return
                }
                const holder = holderComponent.createObject(stepArea, {
                    fromX: ReduceMotion.enabled ? 0 : (root.state.movingBack ? -36 : 36)
                })
                const page = root.model.stepPage
                root.model.keepStepPageWith(holder)
                holder.pageHost.load(component.url, root.state, page)
                holder.stepItem = holder.pageHost.item
                stepArea.current = holder
                // The step's own focus item (`focus: true`) takes the keyboard; the window's first
                // step once the window is made (its focus scope is not set up before).
                if (firstStep)
                    Qt.callLater(stepArea.focusCurrent)
                else
                    holder.forceActiveFocus()
                holder.enter()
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
            readonly property PageHost pageHost: stepHost
            width: stepArea.width
            height: stepArea.height
            x: fromX
            opacity: 0

            PageHost {
                id: stepHost
                anchors.fill: parent
                fillItem: true
            }

            // The keyboard focus is never lost inside a step: when it rests on the step's holder
            // or the step itself (a step that arrives without a focused control, a control that
            // was disabled) or on a control that was hidden, the step's first control takes it. A step may
            // name where the focus goes once it has been on a control (`focusAfterLoss()`,
            // true when it placed the focus), so a control that disappears hands the focus
            // to the next one.
            readonly property Item focusItem: Window.activeFocusItem
            readonly property bool focusLost: holder.enabled && holder.focusItem !== null
                                              && (holder.focusItem === holder || holder.focusItem === holder.stepItem
                                                  || (holder.contains_(holder.focusItem)
                                                      && (!holder.focusItem.visible || !holder.focusItem.enabled)))
            property bool hadControlFocus: false
            onFocusItemChanged: if (focusItem && focusItem !== holder && focusItem !== stepItem && contains_(focusItem))
                                    hadControlFocus = true
            onFocusLostChanged: if (focusLost) Qt.callLater(holder.regainFocus)

            function contains_(item) {
                for (let p = item ? item.parent : null; p; p = p.parent) {
                    if (p === holder)
                        return true
                }
                return false
            }
            function regainFocus() {
                if (!holder.focusLost)
                    return
                if (holder.hadControlFocus && holder.stepItem && holder.stepItem.focusAfterLoss
                        && holder.stepItem.focusAfterLoss())
                    return
                const first = holder.nextItemInFocusChain(true)
                if (first && holder.contains_(first))
                    first.forceActiveFocus(Qt.TabFocusReason)
            }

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
