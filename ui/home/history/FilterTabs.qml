import QtQuick
import QtQuick.Layouts
import Orvella.Design

// Stand-in segmented tabs until the main window's SegmentedTabs arrives.
Row {
    id: root
    property var titles: []
    property int current: 0
    signal selected(int index)
    spacing: 4
    Repeater {
        model: root.titles
        delegate: Rectangle {
            required property string modelData
            required property int index
            width: label.implicitWidth + 24
            height: 28
            radius: 7
            color: index === root.current ? WarmPalette.card : "transparent"
            activeFocusOnTab: true
            Accessible.role: Accessible.PageTab
            Accessible.name: modelData
            Accessible.checkable: true
            Accessible.checked: index === root.current
            Accessible.onPressAction: root.selected(index)
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = true
                    root.selected(index)
                }
            }
            Text {
                id: label
                anchors.centerIn: parent
                text: parent.modelData
                font: WarmFont.font(12, Font.DemiBold)
                color: parent.index === root.current ? WarmPalette.ink : WarmPalette.inkSoft
            }
            TapHandler { onTapped: root.selected(parent.index) }
            FocusRing { target: parent; radius: 9 }
        }
    }
}
