import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// One line of the Recent card: the time and the start of the text. A click anywhere on it, or
// Space or Enter while it has the focus, runs `activated` (the page opens History).
Item {
    id: root

    property string timeText
    property string preview
    signal activated()

    implicitHeight: 34
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: (timeText !== "" ? timeText + ", " : "") + OutsideText.line(preview)
    Accessible.focusable: true
    Accessible.onPressAction: root.activated()
    Keys.onPressed: event => {
        if (!event.isAutoRepeat && ring.activates(event.key)) {
            event.accepted = true
            root.activated()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: cursor.hovered ? WarmPalette.canvas : "transparent"
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 10
        Text {
            objectName: "time"
            Layout.preferredWidth: 58
            textFormat: Text.PlainText
            text: root.timeText
            font: WarmFont.font(11.5, Font.DemiBold)
            color: WarmPalette.inkFaint
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        Text {
            objectName: "preview"
            Layout.fillWidth: true
            text: OutsideText.line(root.preview)
            textFormat: Text.PlainText
            font: WarmFont.font(12.5, Font.Medium)
            color: WarmPalette.ink
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
    FocusRing { id: ring; target: root; radius: 10 }
    PointingHandCursor { id: cursor }
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.activated()
    }
}
