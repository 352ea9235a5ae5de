import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Step 7: the voice profile. Hold the hotkey and read the passage; the ring fills with the
// speech counted (full at 10 s) and the passage moves a line every 2 s held. The hotkey is
// watched on this window's key events (VoiceProfileStepViewModel), never consumed here.
Item {
    id: root
    objectName: "voiceProfileStep"

    required property OnboardingState host
    required property VoiceProfileStepViewModel page
    readonly property var t: page.texts

    // The step hears the keys from its first appearance; the step area then puts the focus on
    // its first control, from which the key events come up to here, unconsumed.
    focus: true
    Component.onCompleted: {
        page.appear()
        forceActiveFocus()
    }
    // The step area disables a step as it starts to leave: that is its teardown.
    onEnabledChanged: if (!enabled) page.teardown()
    Keys.onPressed: event => { root.page.keyEvent(event.key, event.nativeScanCode, true, event.isAutoRepeat); event.accepted = false }
    Keys.onReleased: event => { root.page.keyEvent(event.key, event.nativeScanCode, false, event.isAutoRepeat); event.accepted = false }

    // On a window lower than the step (a small screen), the window asks for no more than
    // this: the room above the buttons closes up, so the title and the buttons fit together.
    implicitHeight: stepLayout.implicitHeight + 20

    ColumnLayout {
        id: stepLayout
        anchors.fill: parent
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        anchors.bottomMargin: 20
        spacing: 0

        Rectangle {
            Layout.topMargin: root.page.voiceProfileOnly ? 40 : 18
            implicitWidth: tag.implicitWidth + 16
            implicitHeight: tag.implicitHeight + 6
            radius: 6
            color: WarmPalette.lilacTint
            Text {
                id: tag
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: root.t.voiceTag
                font: WarmFont.font(12, Font.DemiBold)
                color: WarmPalette.accent
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        WarmTitle {
            objectName: "voiceTitle"
            Layout.topMargin: 12
            Layout.fillWidth: true
            size: 28
            text: root.page.title
        }
        WarmSubtitle {
            Layout.topMargin: 8
            Layout.fillWidth: true
            text: root.page.subtitle
        }

        OnboardingCard {
            Layout.topMargin: 22
            Layout.fillWidth: true
            padding: 20
            cornerRadius: 12

            Column {
                RowLayout {
                    width: parent.width
                    spacing: 14

                    // The dial: the ring of speech counted, a disc and a symbol.
                    Item {
                        id: dial
                        objectName: "voiceRing"
                        Layout.preferredWidth: 54
                        Layout.preferredHeight: 54
                        // Read as a progress bar named with its value ("40%").
                        WarmProgressRing {
                            anchors.centerIn: parent
                            progress: root.page.progress
                            size: 54
                            lineWidth: 5
                        }
                        Rectangle {
                            anchors.centerIn: parent
                            width: 38
                            height: 38
                            radius: 19
                            color: root.page.isDone ? WarmPalette.green
                                 : root.page.isRecording ? WarmPalette.accentTint : WarmPalette.fill
                        }
                        SymbolIcon {
                            id: dialSymbol
                            anchors.centerIn: parent
                            name: root.page.isDone ? "checkmark" : root.page.isRecording ? "waveform" : "mic.fill"
                            size: 16
                            font.weight: Font.Bold
                            color: root.page.isDone ? WarmPalette.white
                                 : root.page.isRecording ? WarmPalette.accentAlt : WarmPalette.inkSoft
                            // While recording the symbol breathes (the platform's variable
                            // colour effect has no counterpart here).
                            SequentialAnimation on opacity {
                                running: root.page.isRecording && !ReduceMotion.enabled
                                loops: Animation.Infinite
                                onRunningChanged: if (!running) dialSymbol.opacity = 1
                                NumberAnimation { to: 0.45; duration: 450; easing.type: Easing.InOutQuad }
                                NumberAnimation { to: 1; duration: 450; easing.type: Easing.InOutQuad }
                            }
                        }
                    }

                    Column {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "statusTitle"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            width: parent.width
                            textFormat: Text.PlainText
                            text: root.page.cardTitle
                            font: WarmFont.font(14, Font.DemiBold)
                            color: root.page.statusIsProblem && !root.page.isDone ? WarmPalette.accentAlt : WarmPalette.ink
                            wrapMode: Text.WordWrap
                        }
                        Text {
                            objectName: "statusDetail"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            width: parent.width
                            textFormat: Text.PlainText
                            text: root.page.cardDetail
                            font: WarmFont.font(12, Font.Medium)
                            color: WarmPalette.inkSoft
                            wrapMode: Text.WordWrap
                        }
                    }

                    // The key cap: sinks onto its dark lip while the key is held.
                    Item {
                        id: keyCap
                        visible: !root.page.isDone
                        Layout.preferredWidth: capLabel.implicitWidth + 24
                        Layout.preferredHeight: 37
                        Accessible.role: Accessible.StaticText
                        Accessible.name: root.t.holdKey.arg(root.page.hotkeyLabel)
                        property real down: root.page.isKeyPressed ? 1 : 0
                        Behavior on down { NumberAnimation { duration: 80; easing.type: Easing.OutQuad } }
                        Rectangle {
                            y: 3
                            width: parent.width
                            height: 34
                            radius: 10
                            color: WarmPalette.accentDeep
                        }
                        Rectangle {
                            y: 3 * keyCap.down
                            width: parent.width
                            height: 34
                            radius: 10
                            color: WarmPalette.accentBright
                            Text {
                                id: capLabel
                                anchors.centerIn: parent
                                textFormat: Text.PlainText
                                text: root.page.hotkeyLabel
                                font: WarmFont.font(12, Font.DemiBold)
                                color: "white"
                            }
                        }
                    }
                }

                Item {
                    visible: !root.page.isDone
                    width: parent.width
                    height: visible ? 33.5 : 0
                    Rectangle {
                        y: 16
                        width: parent.width
                        height: 1.5
                        color: WarmPalette.fill
                    }
                }

                Column {
                    id: passage
                    objectName: "passage"
                    visible: !root.page.isDone
                    width: parent.width
                    spacing: 8
                    // The lines bind to `passage`: a line the Repeater removes has no parent
                    // while its bindings still run.
                    Repeater {
                        model: root.page.visibleLines
                        Text {
                            required text
                            required property bool isCurrent
                            required property bool isPast
                            width: passage.width
                            font: isCurrent ? WarmFont.font(22, Font.ExtraBold) : WarmFont.font(17, Font.DemiBold)
                            color: isCurrent ? WarmPalette.ink : isPast ? WarmPalette.line : WarmPalette.inkFaint
                            elide: Text.ElideRight
                            // The lines to read out are on the bus, the current one named so.
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Accessible.description: isCurrent ? "Current line" : ""
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 12
        }

        WarmButton {
            objectName: "continueButton"
            Layout.fillWidth: true
            title: root.page.continueTitle
            trailingImage: root.page.continueSymbol
            style: WarmButton.Dark
            enabled: root.page.isDone
            onClicked: root.page.leave()
        }
        Item {
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.preferredHeight: 34
            WarmTextButton {
                objectName: "skipLink"
                anchors.centerIn: parent
                visible: !root.page.isDone
                title: root.page.skipTitle
                link: true
                font: WarmFont.font(13, Font.DemiBold)
                color: WarmPalette.inkSoft
                hoverColor: WarmPalette.ink
                horizontalPadding: 10
                verticalPadding: 6
                ringRadius: 10
                onClicked: root.page.leave()
            }
        }
    }
}
