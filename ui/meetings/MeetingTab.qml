import QtQuick
import Orvella.Design
import Orvella.Ui

// The main window's meetings page (HomePages.h: `home` and `page`, here the tab's view model):
// the backdrop and the one screen the tab chose. Each screen's file is loaded with the tab and
// its own view model (MeetingScreens.h):
//   required property MeetingTabViewModel tab
//   required property var page        (a screen narrows it to its own view model type)
// Nothing here decides anything: the screen follows `tab.screen`, at once, without a
// transition.
Item {
    id: root

    required property HomeWindowModel home // null outside the main window (tests, demo)
    required property MeetingTabViewModel page
    readonly property MeetingTabViewModel tab: page

    implicitWidth: 720
    implicitHeight: 560

    MeetingsBackdrop {
        anchors.fill: parent
    }

    Loader {
        id: screenLoader
        objectName: "meetingScreen"
        anchors.fill: parent
        focus: true

        function choose() {
            setSource(root.tab.screenSource, { tab: root.tab, page: root.tab.screenPage })
        }
        Component.onCompleted: choose()
        Connections {
            target: root.tab
            function onScreenChanged() { screenLoader.choose() }
        }
    }
}
