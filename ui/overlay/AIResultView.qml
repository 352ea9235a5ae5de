import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Orvella.Ui

// The AI answer card: header, the answer with its links in a scrolling area, Copy and close;
// also the notice of a failure (a heading of its own, announced as an alert).
// `model` (AIResult) holds the text, the actions and the kit's fonts and colours.
Window {
    id: root

    required property AIResult model

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowStaysOnTopHint
    color: "transparent"
    title: "Orvella answer"

    // A notice of a failure is told to a screen reader as an alert: it comes into view once the
    // window shows (an alert already in view when a window maps is not announced). The card
    // never takes the keyboard from the field being typed in; its Copy and Close reach the
    // keyboard as the desktop's notification of the same failure (app/OverlayDictationAdapter.h).
    Item {
        objectName: "alert"
        anchors.fill: parent
        visible: root.visible && root.model.alert.length > 0
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.model.alert
    }

    Item {
        id: content
        objectName: "content"
        anchors.fill: parent
        opacity: 0

        Rectangle {
            anchors.fill: parent
            radius: 14
            color: "white"
            border.width: 1
            border.color: Qt.rgba(root.model.ink.r, root.model.ink.g, root.model.ink.b, 0.1)
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 18
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                Text {
                    textFormat: Text.PlainText
                    text: root.model.sparklesGlyph
                    font.family: root.model.symbolFamily
                    font.pixelSize: 13
                    color: root.model.accentAlt
                }
                Text {
                    textFormat: Text.PlainText
                    text: root.model.title
                    font: root.model.headerFont
                    color: root.model.accentAlt
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Item { Layout.fillWidth: true }
                Rectangle {
                    objectName: "closeButton"
                    implicitWidth: 22
                    implicitHeight: 22
                    radius: 11
                    color: root.model.canvas
                    // The card never takes the keyboard: a screen reader presses its buttons.
                    Accessible.role: Accessible.Button
                    Accessible.name: "Close"
                    Accessible.onPressAction: root.model.dismiss()
                    Text {
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: root.model.closeGlyph
                        font.family: root.model.symbolFamily
                        font.pixelSize: 13
                        color: root.model.inkSoft
                    }
                    MouseArea {
                        id: closeArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.model.dismiss()
                    }
                    ToolTip.visible: closeArea.containsMouse
                    ToolTip.delay: 600
                    ToolTip.text: "Close"
                }
            }

            // The answer in blocks, each laid out while in view: an answer of any length opens
            // and scrolls at once. A block with links is rich text built from escaped parts.
            BlockTextView {
                id: scroller
                objectName: "answerBlocks"
                Layout.fillWidth: true
                Layout.fillHeight: true
                model: root.model.blocks
                // Its blocks are texts with links, not selectable editors.
                selectable: false
                // Known from the text before the first frame: a policy that followed the
                // heights would show the bar at the start, while the card is still being laid
                // out, and fade it out over the first line.
                scrollBarPolicy: root.model.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

                delegate: Text {
                    id: answer
                    objectName: "answer"
                    required property string block
                    required property string markup
                    // A text that scrolls leaves the bar its own strip.
                    width: scroller.width - (root.model.scrolls ? scroller.scrollBarWidth + 4 : 0)
                    text: markup.length > 0 ? markup : block
                    textFormat: markup.length > 0 ? Text.RichText : Text.PlainText
                    wrapMode: Text.Wrap
                    font: root.model.textFont
                    color: root.model.ink
                    linkColor: root.model.accentAlt
                    Accessible.role: Accessible.StaticText
                    Accessible.name: block
                    lineHeightMode: Text.FixedHeight
                    lineHeight: answerMetrics.height + 3
                    onLinkActivated: link => root.model.openLink(link)

                    HoverHandler {
                        cursorShape: answer.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                    }
                }

                FontMetrics {
                    id: answerMetrics
                    font: root.model.textFont
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Item { Layout.fillWidth: true }
                Rectangle {
                    objectName: "copyButton"
                    implicitWidth: copyLabel.implicitWidth + 24
                    implicitHeight: 28
                    radius: 7
                    color: root.model.card
                    border.width: 1
                    border.color: root.model.line
                    Accessible.role: Accessible.Button
                    Accessible.name: root.model.copied ? "Copied" : "Copy"
                    Accessible.onPressAction: root.model.copy()

                    Row {
                        id: copyLabel
                        anchors.centerIn: parent
                        spacing: 5
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: root.model.copied ? root.model.checkGlyph : root.model.copyGlyph
                            font.family: root.model.symbolFamily
                            font.pixelSize: 12
                            color: root.model.copied ? root.model.greenDeep : root.model.ink
                            Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: root.model.copied ? "Copied" : "Copy"
                            font: root.model.buttonFont
                            color: root.model.copied ? root.model.greenDeep : root.model.ink
                            Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.model.copy()
                    }
                }
            }
        }
    }
}
