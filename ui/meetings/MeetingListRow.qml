import QtQuick
import QtQuick.Controls
import Orvella.Design
import Orvella.Ui

// One saved meeting in the recent list or the history: the mode tile, the title, the meta
// line, an optional search snippet (two lines at most) and a chevron. The texts come from a
// PastMeetingListModel row. The whole row is one button named by title and date.
Item {
    id: root

    property string title
    property string meta
    property string tileSymbol: "person.2"
    property string snippet
    property string accessibleName: title
    property bool hovering: cursor.hovered
    signal clicked()

    implicitHeight: content.implicitHeight + 16
    implicitWidth: 320

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.hovering ? WarmPalette.canvas : Qt.rgba(WarmPalette.canvas.r, WarmPalette.canvas.g, WarmPalette.canvas.b, 0)
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.InOutQuad } }
    }

    Row {
        id: content
        x: 8
        y: 8
        width: root.width - 16
        spacing: 12

        Rectangle {
            id: tile
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            radius: 8
            color: WarmPalette.canvas
            SymbolIcon {
                objectName: "rowTile"
                anchors.centerIn: parent
                name: root.tileSymbol
                size: 12
                font.weight: Font.Medium
                color: WarmPalette.inkSoft
            }
        }

        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - tile.width - chevron.width - 2 * content.spacing
            spacing: 2
            Text {
                id: titleText
                width: parent.width
                textFormat: Text.PlainText
                text: OutsideText.line(root.title)
                elide: Text.ElideRight
                maximumLineCount: 1
                font: WarmFont.font(13, Font.Bold)
                color: WarmPalette.ink
            }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: OutsideText.line(root.meta)
                elide: Text.ElideRight
                maximumLineCount: 1
                font: WarmFont.font(11.5, Font.Medium)
                color: WarmPalette.inkSoft
            }
            Text {
                width: parent.width
                visible: root.snippet.length > 0
                textFormat: Text.PlainText
                text: OutsideText.line(root.snippet)
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font: WarmFont.font(11.5, Font.Medium)
                color: WarmPalette.inkFaint
            }
        }

        SymbolIcon {
            id: chevron
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.right"
            size: 10
            font.weight: Font.Bold
            color: WarmPalette.inkFaint
        }
    }

    PointingHandCursor { id: cursor }
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.clicked()
    }

    // A title cut at the row's end shows whole over the row while the pointer rests on it or
    // the row has the focus.
    ToolTip.visible: titleText.truncated && (cursor.hovered || root.activeFocus)
    ToolTip.text: titleText.text
    ToolTip.delay: 500

    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (!event.isAutoRepeat && focusRing.activates(event.key)) {
            event.accepted = true
            root.clicked()
        }
    }
    FocusRing { id: focusRing; target: root; radius: 8 }

    Accessible.role: Accessible.Button
    Accessible.name: OutsideText.line(root.accessibleName)
    // The row's second line (date, length, speakers) and what a search found in it.
    Accessible.description: OutsideText.line(root.meta) + (root.snippet !== "" ? ". " + OutsideText.line(root.snippet) : "")
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()
}
