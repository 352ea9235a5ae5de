import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Orvella.Design

// The kit's drop-down picker: a 28 px rounded box on the fill colour with the chosen entry and a
// chevron, and a list of the entries on a card below it. The entry under the pointer or the
// arrow keys is drawn in white on the accent, the chosen one in semibold, so a keyboard user
// always sees where they are. Built on the Basic style with every part drawn here, so it looks
// the same whatever style or palette the window has. `accessibleName` names it for screen
// readers, which read the shown entry as its description. Space, Return or Enter opens the
// list.
ComboBox {
    id: control

    property string accessibleName

    focusPolicy: Qt.StrongFocus
    font: WarmFont.font(12, Font.Medium)
    implicitWidth: 150
    implicitHeight: 28
    leftPadding: 10
    rightPadding: 28
    Accessible.name: accessibleName
    Accessible.description: displayText

    background: Rectangle {
        radius: 6
        color: control.pressed ? WarmPalette.sand : WarmPalette.fill
        border.width: 1
        border.color: WarmPalette.line
    }
    contentItem: Text {
        text: control.displayText
        font: control.font
        color: control.enabled ? WarmPalette.ink : WarmPalette.inkFaint
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    indicator: SymbolIcon {
        x: control.width - width - 8
        y: (control.height - height) / 2
        name: "chevron.down"
        size: 10
        color: WarmPalette.inkSoft
    }

    delegate: T.ItemDelegate {
        id: entry
        required property int index

        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: 28
        leftPadding: 10
        rightPadding: 10
        text: control.textAt(index)
        font: WarmFont.font(12, control.currentIndex === index ? Font.DemiBold : Font.Medium)
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
        Accessible.name: text
        // A screen reader says which entry the arrow keys are on.
        Accessible.selectable: true
        Accessible.selected: highlighted

        contentItem: Text {
            text: entry.text
            font: entry.font
            color: entry.highlighted ? WarmPalette.white : WarmPalette.ink
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: 4
            color: entry.highlighted ? WarmPalette.accent : "transparent"
        }
    }

    popup: T.Popup {
        y: control.height + 4
        width: control.width
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        height: Math.min(implicitHeight, control.Window.height - topMargin - bottomMargin)
        topMargin: 6
        bottomMargin: 6
        padding: 4

        // A screen reader hears the open list as a dialog named as the picker is (a popup is a
        // dialog on the bus, unnamed unless told). The name goes on the popup's own item: a
        // popup that stays a popup keeps the keys with the picker, as a dialog would not.
        onAboutToShow: {
            const frame = contentItem.parent
            if (frame) {
                frame.Accessible.role = Accessible.Dialog
                frame.Accessible.name = control.accessibleName
            }
        }

        // The list holds its entries only while the popup is open. A picker's entries are items
        // of the picker's own delegate model; left in the closed list, they would outlive the
        // list when the page around the picker is torn down (a section or tab change, the
        // window closed) and the model's destructor would unparent them from an item already
        // gone, which crashes. Closing gives them back while everything is alive.
        contentItem: ListView {
            id: entries
            ListReadingOrder { target: entries.contentItem }
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            highlightMoveDuration: 0
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}
            // A new model resets the current row: follow the highlighted entry again and show it.
            onModelChanged: {
                currentIndex = Qt.binding(() => control.highlightedIndex)
                if (model && control.highlightedIndex >= 0)
                    positionViewAtIndex(control.highlightedIndex, ListView.Contain)
            }
        }
        background: Rectangle {
            radius: 8
            color: WarmPalette.card
            border.width: 1
            border.color: WarmPalette.line
        }
    }

    // A popup still open when the picker is hidden (its page being replaced) or its window
    // closes is closed first, so its entries are given back (see the list above) before
    // anything around them is torn down.
    onVisibleChanged: if (!visible) popup.close()
    Connections {
        target: control.Window.window
        function onVisibleChanged() {
            if (!control.Window.window.visible)
                control.popup.close()
        }
    }

    // Return and Enter open the list as Space does (Qt's own picker opens it on Space alone),
    // when the key comes up; with the list open they choose the entry, as Qt's does.
    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !popup.visible)
            event.accepted = true
    }
    Keys.onReleased: event => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !popup.visible && !event.isAutoRepeat) {
            event.accepted = true
            popup.open()
        }
    }

    FocusRing { target: control; radius: 8 }
    PointingHandCursor {}
}
