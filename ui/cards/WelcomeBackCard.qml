import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The welcome-back card: greeting, the hold-to-talk key with its demo, the week's words or a
// tip, "Open app" and "Got it", and the countdown bar. `model` (WelcomeBackView) holds the
// texts and the countdown; this view only draws them.
Item {
    id: root

    required property WelcomeBackView model

    property bool appeared: false
    property bool keyDown: false
    // The key cap moves on a quick, slightly bouncy spring.
    readonly property WarmSpring keySpring: WarmAnimation.spring(0.18, 0.7)

    width: 400
    height: 276
    scale: appeared || ReduceMotion.enabled ? 1 : 0.97
    opacity: appeared || ReduceMotion.enabled ? 1 : 0
    Behavior on scale { WarmSpringAnimation { spring: WarmAnimation.smooth } }
    Behavior on opacity { WarmSpringAnimation { spring: WarmAnimation.smooth } }
    Component.onCompleted: appeared = true

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: WarmPalette.canvas
        clip: true

        HoverHandler { onHoveredChanged: root.model.hovering = hovered }
        DragHandler { target: null; onActiveChanged: if (active) root.Window.window.startSystemMove() }

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.topMargin: 20
            anchors.bottomMargin: 18
            spacing: 0

            // The card never takes the keyboard; a screen reader reads each of its lines.
            Text {
                text: "Welcome back"
                font: WarmFont.font(18, Font.Bold, -0.4)
                color: WarmPalette.ink
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            // "Good afternoon" with a long first name is wider than the card: the line wraps
            // once, and only a name longer than two lines is cut at its end.
            Text {
                objectName: "greeting"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: OutsideText.line(root.model.greetingLine)
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font: WarmFont.font(12.5, Font.Medium)
                color: WarmPalette.inkSoft
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Rectangle {
                objectName: "hintCard"
                Layout.topMargin: 16
                Layout.fillWidth: true
                implicitHeight: hintRow.implicitHeight + 28
                radius: 12
                color: WarmPalette.card
                border.width: 1
                border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.07)

                RowLayout {
                    id: hintRow
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 14
                    // Read as one line: the key cap's name is in it.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: hintTitle.text + ". " + hintDetail.text

                    // The key cap: a face over a base shifted down.
                    Item {
                        implicitWidth: capLabel.implicitWidth + 28
                        implicitHeight: 36
                        transform: Translate {
                            y: root.keyDown ? 1.5 : 0
                            Behavior on y { WarmSpringAnimation { spring: root.keySpring } }
                        }
                        Rectangle {
                            y: root.keyDown ? 1 : 2
                            Behavior on y { WarmSpringAnimation { spring: root.keySpring } }
                            width: parent.width
                            height: 34
                            radius: 8
                            color: root.keyDown ? WarmPalette.accentDeep : Qt.rgba(220 / 255, 216 / 255, 209 / 255, 1)
                        }
                        Rectangle {
                            width: parent.width
                            height: 34
                            radius: 8
                            color: root.keyDown ? WarmPalette.accentBright : Qt.rgba(243 / 255, 241 / 255, 237 / 255, 1)
                            border.width: root.keyDown ? 0 : 1
                            border.color: WarmPalette.line
                            Text {
                                id: capLabel
                                anchors.centerIn: parent
                                textFormat: Text.PlainText
                                text: OutsideText.line(root.model.hotkeyLabel)
                                font: WarmFont.font(13, Font.Bold)
                                color: root.keyDown ? "white" : WarmPalette.ink
                            }
                        }
                    }
                    // The texts take the width the key cap and the bars leave and wrap in
                    // it: at their natural width they pushed the bars out of the card.
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        Text {
                            id: hintTitle
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: "Hold " + OutsideText.line(root.model.hotkeyLabel) + ", talk, let go"
                            font: WarmFont.font(13, Font.Bold)
                            color: WarmPalette.ink
                            wrapMode: Text.WordWrap
                        }
                        Text {
                            id: hintDetail
                            Layout.fillWidth: true
                            text: "Your words appear wherever you’re typing."
                            font: WarmFont.font(11.5, Font.Medium)
                            color: WarmPalette.inkSoft
                            wrapMode: Text.WordWrap
                        }
                    }
                    WaveformBars {
                        objectName: "hintBars"
                        count: 7
                        implicitHeight: 20
                        color: WarmPalette.accentBright
                        active: root.keyDown
                        opacity: root.keyDown ? 1.0 : 0.35
                        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
                    }
                }
            }

            RowLayout {
                Layout.topMargin: 12
                spacing: 8
                SymbolIcon {
                    name: root.model.showStats ? "chart.bar.fill" : "lightbulb"
                    size: 11
                    color: WarmPalette.accentBright
                }
                Text {
                    objectName: "statsLine"
                    textFormat: Text.PlainText
                    text: root.model.showStats ? root.model.statsLine : root.model.tip
                    font: WarmFont.font(12, Font.DemiBold)
                    color: WarmPalette.inkSoft
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Rectangle {
                    visible: root.model.showStats && root.model.streakBadge !== ""
                    implicitWidth: badge.implicitWidth + 16
                    implicitHeight: 20
                    radius: 10
                    color: WarmPalette.greenTint
                    Text {
                        id: badge
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: root.model.streakBadge
                        font: WarmFont.font(11, Font.Bold)
                        color: WarmPalette.greenDeep
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            Item { Layout.fillHeight: true }

            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                Text {
                    text: "Open app"
                    font: WarmFont.font(12.5, Font.Bold)
                    color: WarmPalette.inkSoft
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    Accessible.onPressAction: root.model.open()
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.model.open() }
                }
                Rectangle {
                    objectName: "gotIt"
                    Layout.leftMargin: 12
                    implicitWidth: 104
                    implicitHeight: 32
                    radius: 8
                    color: WarmPalette.ink
                    Accessible.role: Accessible.Button
                    Accessible.name: "Got it"
                    Accessible.onPressAction: root.model.dismiss()
                    Text {
                        anchors.centerIn: parent
                        text: "Got it"
                        font: WarmFont.font(13, Font.Bold)
                        color: "white"
                    }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.model.dismiss() }
                }
            }
        }

        // The countdown bar along the bottom edge.
        Rectangle {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            height: 2
            width: root.model.remaining * 400
            color: Qt.rgba(WarmPalette.accentBright.r, WarmPalette.accentBright.g, WarmPalette.accentBright.b, 0.55)
            Behavior on width { NumberAnimation { duration: 50 } }
        }
    }

    // Return presses "Got it".
    focus: true
    Keys.onReturnPressed: root.model.dismiss()
    Keys.onEnterPressed: root.model.dismiss()

    // The key demo: after 0.7 s, down 1.4 s, up 1.1 s, until the card goes.
    Timer {
        interval: 700
        running: !ReduceMotion.enabled
        onTriggered: demo.start()
    }
    SequentialAnimation {
        id: demo
        loops: Animation.Infinite
        running: false
        PropertyAction { target: root; property: "keyDown"; value: true }
        PauseAnimation { duration: 1400 }
        PropertyAction { target: root; property: "keyDown"; value: false }
        PauseAnimation { duration: 1100 }
    }
    Connections {
        target: root.model
        function onDismissedChanged() { demo.stop() }
    }
}
