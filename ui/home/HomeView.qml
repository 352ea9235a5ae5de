import QtQuick
import Orvella.Design
import Orvella.Ui

// The window's content: the sidebar, then the page of the selected tab on the canvas. The
// page is built from the page table (HomePages.h) each time the tab changes; the previous
// page goes with its own state.
Item {
    id: root

    required property HomeWindowViewModel model

    implicitWidth: 880
    implicitHeight: 600

    function loadPage() {
        pageHost.load(root.model.pageSource, root.model, root.model.page)
    }

    Connections {
        target: root.model
        function onPageChanged() { root.loadPage() }
    }
    Component.onCompleted: loadPage()

    HomeSidebar {
        id: sidebar
        objectName: "sidebar"
        height: parent.height
        nav: root.model.nav
        account: root.model.sidebar
    }

    Rectangle {
        objectName: "pageArea"
        x: sidebar.width
        width: parent.width - sidebar.width
        height: parent.height
        color: WarmPalette.canvas

        PageHost {
            id: pageHost
            objectName: "pageHost"
            anchors.fill: parent
            fillItem: true
        }
    }
}
