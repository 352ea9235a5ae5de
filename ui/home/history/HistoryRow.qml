import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Design

// One dictation of the History page: the time (64 wide), the text (two lines of the preview,
// or the whole text while expanded; selectable) with its figures, and the copy button, which
// shows while the pointer is over the row, while it has the focus, and for 1.5 s after a copy.
// The flags live in the list model, so they survive scrolling, searching and filtering.
Item {
    id: root

    property string timeText
    property string text
    property string figures
    property bool expanded
    property bool copied
    signal toggleExpanded()
    signal copy()

    readonly property bool hovered: hover.hovered
    implicitHeight: row.implicitHeight + 20

    Accessible.role: Accessible.ListItem
    Accessible.name: (timeText !== "" ? timeText + ", " : "") + text

    HoverHandler { id: hover }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.hovered ? WarmPalette.canvas : "transparent"
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.InOutQuad } }
    }

    RowLayout {
        id: row
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 14

        Text {
            objectName: "time"
            Layout.preferredWidth: 64
            Layout.alignment: Qt.AlignTop
            textFormat: Text.PlainText
            text: root.timeText
            font: WarmFont.font(12, Font.DemiBold)
            color: WarmPalette.inkSoft
            Accessible.ignored: true
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 3

            // The text: a tap toggles expanded; dragging selects.
            Item {
                id: textBox
                objectName: "expandButton"
                Layout.fillWidth: true
                readonly property real lineHeight: body.font.pixelSize * 1.2 + 2
                readonly property real collapsedHeight: Math.min(body.contentHeight, Math.ceil(2 * lineHeight))
                Layout.preferredHeight: root.expanded ? body.contentHeight : collapsedHeight
                Behavior on Layout.preferredHeight { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                clip: true

                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: root.expanded ? "Collapse" : "Expand"
                Accessible.description: root.text
                Accessible.focusable: true
                Accessible.onPressAction: root.toggleExpanded()
                Keys.onPressed: event => {
                    if (!event.isAutoRepeat && textRing.activates(event.key)) {
                        event.accepted = true
                        root.toggleExpanded()
                    }
                }

                TextEdit {
                    id: body
                    objectName: "text"
                    width: parent.width
                    text: root.text
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    activeFocusOnPress: false
                    wrapMode: TextEdit.Wrap
                    font: WarmFont.font(13, Font.Medium)
                    color: WarmPalette.ink
                    selectionColor: WarmPalette.accentLight
                    Accessible.ignored: true
                    // On the text itself, so the tap is seen before the selection takes the press.
                    TapHandler {
                        onTapped: root.toggleExpanded()
                    }
                }
                FocusRing { id: textRing; target: textBox; radius: 6 }
            }

            Text {
                objectName: "figures"
                textFormat: Text.PlainText
                text: root.figures
                font: WarmFont.font(11.5, Font.Medium)
                color: WarmPalette.inkFaint
                Accessible.ignored: true
            }
        }

        Item {
            id: copyButton
            objectName: "copyButton"
            Layout.preferredWidth: 26
            Layout.preferredHeight: 26
            Layout.alignment: Qt.AlignTop
            opacity: root.hovered || root.copied || activeFocus ? 1 : 0

            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: root.copied ? "Copied" : "Copy"
            Accessible.focusable: true
            Accessible.onPressAction: root.copy()
            Keys.onPressed: event => {
                if (!event.isAutoRepeat && copyRing.activates(event.key)) {
                    event.accepted = true
                    root.copy()
                }
            }
            ToolTip.visible: copyHover.hovered
            ToolTip.text: "Copy"

            Rectangle {
                anchors.fill: parent
                radius: 6
                color: "#F3F1ED"
            }
            SymbolIcon {
                objectName: "copyIcon"
                anchors.centerIn: parent
                name: root.copied ? "checkmark" : "doc.on.doc"
                size: 11
                color: root.copied ? WarmPalette.green : WarmPalette.ink
            }
            HoverHandler { id: copyHover; cursorShape: root.hovered ? Qt.PointingHandCursor : Qt.ArrowCursor }
            TapHandler {
                gesturePolicy: TapHandler.ReleaseWithinBounds
                onTapped: root.copy()
            }
            FocusRing { id: copyRing; target: copyButton; radius: 8 }
        }
    }
}
