import QtQuick
import Orvella.Design
import Orvella.Ui

// The remove button of a recipient row: a small "xmark" in a 20 × 20 target, help "Remove".
Item {
    id: root

    property string address
    signal clicked()

    implicitWidth: 20
    implicitHeight: 20

    SymbolIcon {
        anchors.centerIn: parent
        name: "xmark"
        size: 9
        font.weight: Font.Bold
        color: WarmPalette.inkSoft
    }
    PointingHandCursor { id: cursor }
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.clicked()
    }
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (!event.isAutoRepeat && focusRing.activates(event.key)) {
            event.accepted = true
            root.clicked()
        }
    }
    FocusRing { id: focusRing; target: root; radius: 10 }
    Accessible.role: Accessible.Button
    Accessible.name: root.address.length > 0 ? "Remove " + OutsideText.line(root.address) : "Remove"
    Accessible.description: "Remove"
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()
}
