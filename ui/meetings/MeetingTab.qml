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

    // The keyboard focus is never lost in the tab: when a screen is swapped in while the focus
    // was in the tab (Return on "Record meeting", "Stop", "Done", a recent meeting, "Delete"),
    // or a control that had it goes (hidden, disabled, removed), the screen's first control
    // takes it, or the one the screen names in `firstFocusName` ("Stop" on the live screen).
    // A screen reader hears the control that got it. A swap while the user is elsewhere (the
    // sidebar, another page) leaves the focus there.
    FocusScope {
        id: screens
        anchors.fill: parent
        focus: true

        readonly property Item focusItem: Window.activeFocusItem
        // Whether the user's focus is in the tab: set on a control of the tab (or a dialog a
        // screen opened over the window), cleared when the user takes it elsewhere.
        property bool focusWasHere: false
        onFocusItemChanged: {
            if (focusItem === null)
                return
            if ((contains_(focusItem) && focusItem.visible && focusItem.enabled) || inPopup_(focusItem))
                focusWasHere = true
            else if (!(focusItem === screens || around_(focusItem) || contains_(focusItem)))
                focusWasHere = false
        }
        // Lost: on the tab or around it (a removed control's focus falls back to the scopes
        // that held it), on the screen itself, or on a control of the tab that went.
        readonly property bool focusLost: focusWasHere && visible && Window.active && focusItem !== null
                                          && screenHost.item !== null
                                          && (focusItem === screens || focusItem === screenHost.item || around_(focusItem)
                                              || (contains_(focusItem) && (!focusItem.visible || !focusItem.enabled)))
        onFocusLostChanged: if (focusLost) Qt.callLater(screens.regainFocus)

        function contains_(item) {
            for (let p = item ? item.parent : null; p; p = p.parent) {
                if (p === screens)
                    return true
            }
            return false
        }
        function inPopup_(item) {
            for (let p = item; p; p = p.parent) {
                if (p === Overlay.overlay)
                    return true
            }
            return false
        }
        function around_(item) {
            for (let p = screens.parent; p; p = p.parent) {
                if (p === item)
                    return true
            }
            return false
        }
        function regainFocus() {
            const piece = screenHost.item
            if (!focusLost || !piece)
                return
            const wanted = piece.firstFocusName !== undefined ? String(piece.firstFocusName) : ""
            let first = null
            let named = null
            let item = piece.nextItemInFocusChain(true)
            for (let i = 0; item && i < 400 && contains_(item); ++i) {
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
            onItemChanged: if (item) Qt.callLater(screens.regainFocus)
            Connections {
                target: root.tab
                function onScreenChanged() { screenHost.choose() }
            }
        }
    }
}
