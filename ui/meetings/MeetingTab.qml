import QtQuick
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

    FocusScope {
        anchors.fill: parent
        focus: true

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
            Connections {
                target: root.tab
                function onScreenChanged() { screenHost.choose() }
            }
        }
    }
}
