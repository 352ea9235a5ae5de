import QtQuick
import Orvella.Design

// A text button without chrome: the pointing hand, Tab focus with the kit's ring, Space or
// Enter to press, and a Button to assistive technology.
Item {
    id: root

    property string title
    property font font: WarmFont.font(12, Font.DemiBold)
    property color color: WarmPalette.inkSoft
    signal clicked()

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    baselineOffset: label.baselineOffset

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()
    Keys.onPressed: event => {
        if (!event.isAutoRepeat && ring.activates(event.key)) {
            event.accepted = true
            root.clicked()
        }
    }

    Text {
        id: label
        textFormat: Text.PlainText
        text: root.title
        font: root.font
        color: root.color
        Accessible.ignored: true
    }
    FocusRing { id: ring; target: root; radius: 6 }
    PointingHandCursor {}
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.clicked()
    }
}
