import QtQuick
import Orvella.Design

// The tab's plain text button ("View all", "Turn on", "Record"): the text alone in its colour,
// the pointing hand while enabled. Reached with Tab, pressed with Space or Return.
Item {
    id: root

    property string title
    property color color: WarmPalette.accentAlt
    property real fontSize: 12
    property int fontWeight: Font.Bold
    signal clicked()

    implicitWidth: label.implicitWidth + 8
    implicitHeight: Math.max(22, label.implicitHeight + 6)

    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: root.title
        font: WarmFont.font(root.fontSize, root.fontWeight)
        color: root.color
        Accessible.ignored: true
    }

    PointingHandCursor { enabled: root.enabled }
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: if (root.enabled) root.clicked()
    }

    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (root.enabled && !event.isAutoRepeat && focusRing.activates(event.key)) {
            event.accepted = true
            root.clicked()
        }
    }
    FocusRing { id: focusRing; target: root; radius: 6 }

    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Accessible.focusable: root.enabled
    readonly property bool accessibleStates: ControlAccessibility.installed
    Accessible.onPressAction: if (root.enabled) root.clicked()
}
