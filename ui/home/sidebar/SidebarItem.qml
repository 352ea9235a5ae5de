import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// One row of the sidebar: the tab's symbol and label, 32 high. Selected: white with a faint
// edge and shadow, bold ink label, accentBright symbol; hovered (not selected): a faint ink
// fill. A click, Space or Enter selects the row's tab; a click gives the row the focus. For
// screen readers a page tab named by its label, selected while its tab is.
AccessibleControl {
    id: row

    required property TabNavigation nav
    required property int tab
    property string symbol

    readonly property string text: nav.title(tab)
    readonly property bool selected: nav.selectedTab === tab
    readonly property bool hovered: cursor.hovered

    function activate() { nav.selectedTab = tab }

    objectName: "sidebarRow_" + text
    Layout.fillWidth: true
    implicitHeight: 32
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.focusable: true
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: activate()
    Keys.onPressed: event => {
        if (!event.isAutoRepeat && focusRing.activates(event.key)) {
            event.accepted = true
            activate()
        }
    }

    Rectangle {
        y: 1
        width: parent.width
        height: parent.height
        radius: 8
        color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.08)
        visible: row.selected
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: row.selected ? WarmPalette.card
                            : row.hovered ? Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.05)
                                          : "transparent"
        border.width: 1
        border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, row.selected ? 0.06 : 0)
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 10

        SymbolIcon {
            Layout.preferredWidth: 18
            name: row.symbol
            size: 13
            color: row.selected ? WarmPalette.accentBright : WarmPalette.inkSoft
        }
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: row.text
            font: WarmFont.font(13, row.selected ? Font.Bold : Font.DemiBold)
            color: row.selected ? WarmPalette.ink : WarmPalette.inkSoft
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }

    FocusRing { id: focusRing; target: row; radius: 10 }
    PointingHandCursor { id: cursor }
    // A click takes the focus too, as a tab bar's does: the ring moves to the page the user
    // went to, and Return there stays on it.
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: {
            row.activate()
            row.forceActiveFocus(Qt.MouseFocusReason)
        }
    }
}
