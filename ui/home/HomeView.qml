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

    function focusInPage() {
        for (let item = Window.activeFocusItem; item; item = item.parent) {
            if (item === pageHost)
                return true
        }
        return false
    }
    // A control of the page that goes held the focus (a dashboard row that opens the History):
    // the keyboard goes to the new page's row of the sidebar, never nowhere.
    function loadPage() {
        const hadFocus = focusInPage()
        pageHost.load(root.model.pageSource, root.model, root.model.page)
        if (hadFocus) {
            Qt.callLater(function() {
                const window = root.Window.window
                if (window && window.focusSelectedPage)
                    window.focusSelectedPage()
            })
        }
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
