import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Orvella.Design
import Orvella.Ui

// The call prompt: the call application's icon, a title, one line of detail and one or two
// buttons on a white card. It never takes the focus; CallPromptWindow places, fades and hides
// it. `model` (CallPromptCard) holds the texts and the actions.
Window {
    id: root

    required property CallPromptCard model

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowStaysOnTopHint
    color: "transparent"
    title: "Orvella call prompt"
    width: 400
    height: 74

    Item {
        id: content
        objectName: "content"
        anchors.fill: parent

        Item {
            id: body
            property bool shown: false
            width: parent.width
            height: parent.height
            // Slides down 10 px into place when it first appears.
            y: shown || ReduceMotion.enabled ? 0 : -10
            Behavior on y { WarmSpringAnimation { spring: WarmAnimation.smooth } }
            Component.onCompleted: shown = true

            Rectangle {
                anchors.fill: parent
                radius: 14
                color: "white"
                border.width: 1
                border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.1)
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 12

                Item {
                    Layout.preferredWidth: 34
                    Layout.preferredHeight: 34
                    Image {
                        objectName: "appIcon"
                        anchors.fill: parent
                        visible: root.model.iconSource !== "" && status === Image.Ready
                        source: root.model.iconSource
                        sourceSize: Qt.size(68, 68)
                        smooth: true
                        mipmap: true
                        fillMode: Image.PreserveAspectFit
                    }
                    Rectangle {
                        objectName: "fallbackIcon"
                        anchors.fill: parent
                        visible: root.model.iconSource === "" || parent.children[0].status !== Image.Ready
                        radius: 8
                        color: WarmPalette.canvas
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "video.fill"
                            size: 15
                            color: WarmPalette.inkSoft
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "title"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: OutsideText.line(root.model.title)
                        font: WarmFont.font(13.5, Font.Bold)
                        color: WarmPalette.ink
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        // The card never takes the keyboard; a screen reader reads its lines.
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        objectName: "detail"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: OutsideText.line(root.model.detail)
                        font: WarmFont.font(11.5, Font.Medium)
                        color: WarmPalette.inkSoft
                        maximumLineCount: 1
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        // Shrinks to 85 % of its size before it is cut.
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: Math.floor(font.pixelSize * 0.85)
                        elide: Text.ElideRight
                    }
                }

                Item { Layout.fillWidth: true; Layout.minimumWidth: 4; Layout.preferredWidth: 4 }

                Text {
                    objectName: "secondaryButton"
                    visible: root.model.secondary !== ""
                    textFormat: Text.PlainText
                    text: root.model.secondary
                    font: WarmFont.font(12, Font.Bold)
                    color: WarmPalette.inkSoft
                    PointingHandCursor {}
                    TapHandler { onTapped: root.model.secondaryClicked() }
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    Accessible.onPressAction: root.model.secondaryClicked()
                }

                PressableStyle {
                    objectName: "primaryButton"
                    pressScale: 0.97
                    lift: true
                    Layout.preferredWidth: primaryLabel.implicitWidth + 28
                    Layout.preferredHeight: 30
                    onClicked: root.model.primaryClicked()
                    Accessible.name: root.model.primary

                    Rectangle {
                        width: primaryLabel.implicitWidth + 28
                        height: 30
                        radius: 8
                        color: WarmPalette.ink
                        Text {
                            id: primaryLabel
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: root.model.primary
                            font: WarmFont.font(12.5, Font.Bold)
                            color: "white"
                        }
                    }
                }
            }
        }
    }
}
