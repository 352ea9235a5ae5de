import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window

// The AI answer card: header, the answer with its links in a scrolling area, Copy and close.
// `result` (AIResult) holds the text, the actions and the kit's fonts and colours.
Window {
    id: root

    required property QtObject result

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowStaysOnTopHint
    color: "transparent"
    title: "Orvella answer"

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
            border.color: Qt.rgba(root.result.ink.r, root.result.ink.g, root.result.ink.b, 0.1)
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 18
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                Text {
                    text: root.result.sparklesGlyph
                    font.family: root.result.symbolFamily
                    font.pixelSize: 13
                    color: root.result.accentAlt
                }
                Text {
                    text: "AI answer"
                    font: root.result.headerFont
                    color: root.result.accentAlt
                }
                Item { Layout.fillWidth: true }
                Rectangle {
                    objectName: "closeButton"
                    implicitWidth: 22
                    implicitHeight: 22
                    radius: 11
                    color: root.result.canvas
                    Text {
                        anchors.centerIn: parent
                        text: root.result.closeGlyph
                        font.family: root.result.symbolFamily
                        font.pixelSize: 13
                        color: root.result.inkSoft
                    }
                    MouseArea {
                        id: closeArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.result.dismiss()
                    }
                    ToolTip.visible: closeArea.containsMouse
                    ToolTip.delay: 600
                    ToolTip.text: "Close"
                }
            }

            Flickable {
                id: scroller
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: width
                contentHeight: answer.height
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {
                    policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                }

                Text {
                    id: answer
                    objectName: "answer"
                    width: scroller.width
                    text: root.result.html
                    textFormat: Text.RichText
                    wrapMode: Text.Wrap
                    font: root.result.textFont
                    color: root.result.ink
                    linkColor: root.result.accentAlt
                    lineHeightMode: Text.FixedHeight
                    lineHeight: answerMetrics.height + 3
                    onLinkActivated: link => root.result.openLink(link)

                    FontMetrics {
                        id: answerMetrics
                        font: root.result.textFont
                    }
                    HoverHandler {
                        cursorShape: answer.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                    }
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
                    color: root.result.card
                    border.width: 1
                    border.color: root.result.line

                    Row {
                        id: copyLabel
                        anchors.centerIn: parent
                        spacing: 5
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.result.copied ? root.result.checkGlyph : root.result.copyGlyph
                            font.family: root.result.symbolFamily
                            font.pixelSize: 12
                            color: root.result.copied ? root.result.greenDeep : root.result.ink
                            Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.result.copied ? "Copied" : "Copy"
                            font: root.result.buttonFont
                            color: root.result.copied ? root.result.greenDeep : root.result.ink
                            Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.result.copy()
                    }
                }
            }
        }
    }
}
