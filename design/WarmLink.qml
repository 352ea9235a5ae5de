import QtQuick
import Orvella.Design

// A text-only link button: soft ink, full ink under the pointer (no animation). Always enabled,
// always with the pointing hand.
Item {
    id: root

    property string title
    property bool hovering: cursor.hovered
    signal clicked()

    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 12
    Accessible.role: Accessible.Link
    Accessible.name: title
    Accessible.onPressAction: root.clicked()

    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: root.title
        font: WarmFont.font(13, Font.DemiBold)
        color: root.hovering ? WarmPalette.ink : WarmPalette.inkSoft
        Accessible.ignored: true
    }

    activeFocusOnTab: true
    Accessible.focusable: true
    Keys.onPressed: event => {
        if (!event.isAutoRepeat && focusRing.activates(event.key)) {
            event.accepted = true
            root.clicked()
        }
    }
    FocusRing { id: focusRing; target: root; radius: 10 }

    PointingHandCursor { id: cursor }
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.clicked()
    }
}
