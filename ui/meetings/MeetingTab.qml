import QtQuick
import QtQuick.Controls
import Orvella.Design
import Orvella.Ui

// The main window's meetings page (HomePages.h: `host` and `page`, here the tab's view model):
// the backdrop and the one screen the tab chose. Each screen's file is loaded with the tab and
// its own view model (MeetingScreens.h):
//   required property MeetingTabViewModel host
//   required property var page        (a screen narrows it to its own view model type)
// Nothing here decides anything: the screen follows `tab.screen`, without a transition.
//
// In the main window (`host` set) a screen is built without holding the window up (PageHost's
// `asynchronous`): the first screen of the program's first visit also compiles the tab's QML,
// which took one step of 140-190 ms of the main thread when built at once. The backdrop shows
// until the screen is complete, a few frames later. Alone (tests, demo pictures) the tab builds
// each screen at once, so that the screen is there as soon as the tab says so.
Item {
    id: root

    required property QtObject host // the main window's model; null outside it (tests, demo)
    required property MeetingTabViewModel page
    readonly property MeetingTabViewModel tab: page

    implicitWidth: 720
    implicitHeight: 560

    MeetingsBackdrop {
        anchors.fill: parent
    }

    // When a screen is swapped in while the user's focus was in the tab (Return on "Record
    // meeting", "Stop", "Done", a recent meeting, a dialog's "Delete"), the new screen's first
    // control takes it, or the one the screen names in `firstFocusName` ("Stop" on the live
    // screen), so that the keyboard and a screen reader go on from there. A swap while the
    // user is elsewhere (the sidebar, another page, another window) leaves the focus alone.
    // Only a swap moves the focus: menus and dialogs opened and closed on one screen give it
    // back as they always do.
    FocusScope {
        id: screens
        anchors.fill: parent
        focus: true

        property bool focusOnNextScreen: false

        // Whether the focus is on a control of the tab, in a popup over the window (a screen's
        // dialog or menu), or fell back to the scopes around the tab.
        function focusIsHere() {
            const focused = Window.activeFocusItem
            if (!visible || !Window.active || focused === null)
                return false
            for (let p = focused; p; p = p.parent) {
                if (p === screens || p === Overlay.overlay)
                    return true
            }
            for (let p = screens.parent; p; p = p.parent) {
                if (p === focused)
                    return true
            }
            return false
        }
        function focusFirstControl() {
            const piece = screenHost.item
            if (!focusOnNextScreen || !piece)
                return
            focusOnNextScreen = false
            // The user went elsewhere while the screen was being built.
            if (!focusIsHere())
                return
            const wanted = piece.firstFocusName !== undefined ? String(piece.firstFocusName) : ""
            let first = null
            let named = null
            let item = piece.nextItemInFocusChain(true)
            for (let i = 0; item && i < 400; ++i) {
                let inPiece = false
                for (let p = item.parent; p; p = p.parent) {
                    if (p === piece) {
                        inPiece = true
                        break
                    }
                }
                if (!inPiece)
                    break
                if (item.visible && item.enabled) {
                    first = first || item
                    if (wanted === "" || item.objectName === wanted) {
                        named = item
                        break
                    }
                }
                item = item.nextItemInFocusChain(true)
            }
            const target = named || first
            if (target)
                target.forceActiveFocus(Qt.TabFocusReason)
        }

        PageHost {
            id: screenHost
            objectName: "meetingScreen"
            anchors.fill: parent
            fillItem: true
            asynchronous: root.host !== null

            function choose() {
                load(root.tab.screenSource, root.tab, root.tab.screenPage)
            }
            Component.onCompleted: choose()
            onItemChanged: if (item && screens.focusOnNextScreen) Qt.callLater(screens.focusFirstControl)
            Connections {
                target: root.tab
                function onScreenChanged() {
                    screens.focusOnNextScreen = screens.focusIsHere()
                    screenHost.choose()
                }
            }
        }
    }
}
