import QtQuick
import QtQuick.Controls
import Orvella.Design

// A menu picker: a button showing the chosen row's text that opens a menu of `options`
// (maps with "value", "text" and "divider"); choosing a row emits `chosen(value)`. The view
// model decides what the choice does; the button always shows `currentText`.
AccessibleControl {
    id: root

    property string label        // what the picker chooses, for screen readers
    property var options: []
    property string currentValue
    property string currentText
    signal chosen(string value)

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 26

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: cursor.hovered || menu.visible ? Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.06) : "transparent"
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: root.currentText
            font: WarmFont.font(12.5, Font.DemiBold)
            color: WarmPalette.ink
            Accessible.ignored: true
        }
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            size: 9
            font.weight: Font.Bold
            color: WarmPalette.inkSoft
        }
    }

    // The menu's entries are built when it is first opened, not with the screen.
    property bool entriesWanted: false
    function open() {
        entriesWanted = true
        menu.popup(root, 0, root.height)
    }
    function close() { menu.close() }
    function focusChosen() {
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            if (entry && entry.value !== undefined && entry.value === root.currentValue) {
                entry.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }

    PointingHandCursor { id: cursor }
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.open()
    }
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (!event.isAutoRepeat && (focusRing.activates(event.key) || event.key === Qt.Key_Down)) {
            event.accepted = true
            root.open()
        }
    }
    FocusRing { id: focusRing; target: root; radius: 6 }

    Accessible.role: Accessible.ComboBox
    Accessible.name: root.label
    Accessible.description: root.currentText
    Accessible.focusable: true
    Accessible.onPressAction: root.open()

    Menu {
        id: menu
        objectName: root.objectName + "Menu"
        // The keyboard starts on the chosen entry, not on the first one.
        onOpened: root.focusChosen()

        Instantiator {
            active: root.entriesWanted
            model: root.options
            delegate: QtObject {
                required property var modelData
                property Item entry: modelData.divider
                    ? separator.createObject(null)
                    : item.createObject(null, { text: modelData.text, value: modelData.value })
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object.entry)
            onObjectRemoved: (index, object) => menu.removeItem(object.entry)
        }
    }
    Component {
        id: separator
        MenuSeparator {}
    }
    Component {
        id: item
        MenuItem {
            property string value
            font: WarmFont.font(12.5, value === root.currentValue ? Font.Bold : Font.Medium)
            onTriggered: root.chosen(value)
            Accessible.name: text
            // The chosen entry is drawn bold; a screen reader hears it as checked.
            Accessible.checkable: true
            Accessible.checked: value === root.currentValue
            // A screen reader's press chooses the entry, as a click does.
            Accessible.onPressAction: {
                root.chosen(value)
                menu.close()
            }
        }
    }
}
