import QtQuick
import Orvella.Design

// The back control of the history and the saved-meeting detail: "‹ Meetings" in soft ink.
Item {
    id: root

    signal clicked()

    implicitWidth: row.implicitWidth + 8
    implicitHeight: 26

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.left"
            size: 11
            font.weight: Font.Bold
            color: WarmPalette.inkSoft
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Meetings"
            font: WarmFont.font(12, Font.Bold)
            color: WarmPalette.inkSoft
            Accessible.ignored: true
        }
    }

    PointingHandCursor {}
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.clicked()
    }
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (!event.isAutoRepeat && (focusRing.activates(event.key) || event.key === Qt.Key_Back)) {
            event.accepted = true
            root.clicked()
        }
    }
    FocusRing { id: focusRing; target: root; radius: 6 }
    Accessible.role: Accessible.Button
    Accessible.name: "Back to Meetings"
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()
}
