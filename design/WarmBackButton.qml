import QtQuick
import Orvella.Design

// The small square back button of the onboarding header: a chevron on a 28 px square that
// fills under the pointer (no animation).
Item {
    id: root

    property bool hovering: cursor.hovered
    // What a screen reader says: the caller names where the button goes ("Back to language").
    property string accessibleName: "Back"
    signal clicked()

    implicitWidth: 28
    implicitHeight: 28
    Accessible.role: Accessible.Button
    Accessible.name: root.accessibleName
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: root.hovering ? WarmPalette.fill : "transparent"
    }
    SymbolIcon {
        anchors.centerIn: parent
        name: "chevron.left"
        size: 13
        color: WarmPalette.inkSoft
        // The icon font has one weight; a hairline outline in the same colour makes it semibold.
        style: Text.Outline
        styleColor: WarmPalette.inkSoft
    }

    activeFocusOnTab: true
    Accessible.focusable: true
    Keys.onPressed: event => {
        if (!event.isAutoRepeat && focusRing.activates(event.key)) {
            event.accepted = true
            root.clicked()
        }
    }
    FocusRing { id: focusRing; target: root; radius: 11 }

    PointingHandCursor { id: cursor }
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.clicked()
    }
}
