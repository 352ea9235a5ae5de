import QtQuick
import Orvella.Design
import Orvella.Ui

// The main window's meetings page (HomePages.h: `host` and `page`, here the tab's view model):
// the backdrop and the one screen the tab chose. Each screen's file is loaded with the tab and
// its own view model (MeetingScreens.h):
//   required property MeetingTabViewModel host
//   required property var page        (a screen narrows it to its own view model type)
// Nothing here decides anything: the screen follows `tab.screen`, at once, without a
// transition.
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
