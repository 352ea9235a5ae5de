import QtQuick
import Orvella.Design
import Orvella.Ui

// A plain text button of the settings cards ("Sign out", "Email", "Re-record"): no chrome, the
// pointing hand, Tab focus with the kit's ring, Space or Enter presses it. A button for screen
// readers, named by its text.
Item {
    id: root

    property string title
    property color color: HomeColors.accent
    property real fontSize: 11
    signal clicked()

    implicitWidth: label.implicitWidth + 8
    implicitHeight: label.implicitHeight + 6
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()

    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: root.title
        font: WarmFont.font(root.fontSize, Font.DemiBold)
        color: root.color
        Accessible.ignored: true
    }

    Keys.onPressed: event => {
        if (!event.isAutoRepeat && ring.activates(event.key)) {
            event.accepted = true
            root.clicked()
        }
    }
    FocusRing { id: ring; target: root; radius: 6 }
    PointingHandCursor {}
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.clicked()
    }
}
