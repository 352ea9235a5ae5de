import QtQuick
import Orvella.Design

// The kit's text button: the text alone in its colour (`hoverColor` under the pointer), no
// chrome, the pointing hand while enabled, Tab focus with the kit's ring, Space or Enter to
// press, and a Button (a Link with `link`) to assistive technology, named by its text. The
// padding around the text is the button's to click and ring; `minimumHeight` keeps a row's
// buttons aligned. The text is shown as plain text.
Item {
    id: root

    property string title
    property font font: WarmFont.font(12, Font.DemiBold)
    property color color: WarmPalette.inkSoft
    property color hoverColor: color
    property bool hovering: cursor.hovered
    property real horizontalPadding: 0
    property real verticalPadding: 0
    property real minimumHeight: 0
    property real ringRadius: 6
    property bool link: false
    signal clicked()

    implicitWidth: label.implicitWidth + 2 * horizontalPadding
    implicitHeight: Math.max(minimumHeight, label.implicitHeight + 2 * verticalPadding)
    baselineOffset: label.y + label.baselineOffset

    activeFocusOnTab: true
    Accessible.role: link ? Accessible.Link : Accessible.Button
    Accessible.name: title
    Accessible.focusable: root.enabled
    Accessible.onPressAction: if (root.enabled) root.clicked()
    // Reports the disabled state to assistive technology (see ControlAccessibility).
    readonly property bool accessibleStates: ControlAccessibility.installed
    Keys.onPressed: event => {
        if (root.enabled && !event.isAutoRepeat && ring.activates(event.key)) {
            event.accepted = true
            root.clicked()
        }
    }

    Text {
        id: label
        // Centred in the padding; without any, the text stays at the button's origin, since a
        // layout that rounds the button's size would otherwise shift it by a pixel.
        anchors.centerIn: root.horizontalPadding > 0 || root.verticalPadding > 0 || root.minimumHeight > 0
                          ? parent : undefined
        textFormat: Text.PlainText
        text: root.title
        font: root.font
        color: root.hovering ? root.hoverColor : root.color
        Accessible.ignored: true
    }
    FocusRing { id: ring; target: root; radius: root.ringRadius }
    PointingHandCursor { id: cursor; enabled: root.enabled }
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: if (root.enabled) root.clicked()
    }
}
