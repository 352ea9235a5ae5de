import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Orvella.Design
import Orvella.Ui

// Step 6: a first dictation. Hold the hotkey, read the sentence, let go; the transcript comes
// back word by word. The hotkey is watched on this window's key events (PracticeStepViewModel),
// which are never consumed here.
Item {
    id: root
    objectName: "practiceStep"

    required property OnboardingState host
    required property PracticeStepViewModel page
    readonly property var t: page.texts
    readonly property int practice: page.practiceState

    // The step hears the keys from its first appearance; the step area then puts the focus on
    // its first control, from which the key events come up to here, unconsumed.
    focus: true
    Component.onCompleted: {
        page.appear()
        forceActiveFocus()
    }
    // The step area disables a step as it starts to leave: that is its teardown.
    onEnabledChanged: if (!enabled) page.teardown()
    // Ctrl+C and Ctrl+A are shortcuts, not the hotkey held (the view model hears them first and
    // puts back what the hold changed): wherever the focus is in the step, Ctrl+C copies the
    // hint's selection or the whole hint, Ctrl+A selects the hint.
    Keys.onPressed: event => {
        root.page.keyEvent(event.key, event.nativeScanCode, true, event.isAutoRepeat)
        const copy = event.matches(StandardKey.Copy)
        event.accepted = root.page.hint !== "" && (copy || event.matches(StandardKey.SelectAll))
        if (!event.accepted)
            return
        if (copy)
            root.page.copyText(promptLabel.selectedText !== "" ? promptLabel.selectedText : root.page.hint)
        else
            promptLabel.selectAll()
    }
    Keys.onReleased: event => { root.page.keyEvent(event.key, event.nativeScanCode, false, event.isAutoRepeat); event.accepted = false }

    // A coloured status card: 16 px padding on a rounded tint.
    component TintCard: Rectangle {
        default property alias body: inner.data
        width: parent ? parent.width : 0
        implicitHeight: inner.childrenRect.height + 32
        radius: 12
        Item {
            id: inner
            x: 16
            y: 16
            width: parent.width - 32
            height: childrenRect.height
        }
    }

    // On a window lower than the step (a small screen), the window asks for no more than
    // this: the room above the button closes up, so the title and the button fit together; when
    // that is not enough (a long hint), the drawn keyboard gives way, the instruction above it
    // still naming the key.
    implicitHeight: stepLayout.heightWithout + 20

    StepColumn {
        id: stepLayout
        givesWay: keyboardReveal
        anchors.fill: parent
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        anchors.bottomMargin: 20
        spacing: 0

        Reveal {
            Layout.fillWidth: true
            Layout.topMargin: 22
            delay: 0.06
            distance: 10
            WarmTitle {
                objectName: "practiceTitle"
                width: parent.width
                size: 28
                text: root.page.title
            }
        }
        Reveal {
            Layout.fillWidth: true
            Layout.topMargin: 8
            delay: 0.12
            distance: 10
            WarmSubtitle {
                width: parent.width
                text: root.page.subtitle
            }
        }
        Reveal {
            id: keyboardReveal
            visible: root.height + 0.5 >= stepLayout.heightWithout + 20 + implicitHeight + 22
            Layout.fillWidth: true
            Layout.topMargin: 22
            delay: 0.18
            distance: 14
            KeyboardCorner {
                width: parent.width
                hotkey: root.page.hotkeyName
                phase: root.page.keyboardPhase
                gap: 7
                topRoom: 64
            }
        }
        Reveal {
            Layout.fillWidth: true
            Layout.topMargin: 16
            delay: 0.24
            distance: 14

            Item {
                id: status
                objectName: "statusCard"
                width: parent.width
                implicitHeight: prompt.visible ? prompt.implicitHeight
                              : listeningCard.visible ? listeningCard.implicitHeight
                              : workingCard.visible ? workingCard.implicitHeight
                              : successCard.implicitHeight

                // Idle (and Failed): the sentence to read, or the last attempt's hint.
                OnboardingCard {
                    id: prompt
                    objectName: "promptCard"
                    width: parent.width
                    visible: root.practice === OnboardingState.Idle || root.practice === OnboardingState.Failed
                    padding: 18
                    cornerRadius: 12
                    Column {
                        spacing: 4
                        // "Try saying" or the last attempt's hint. Selectable with the mouse: a
                        // hint may hold a command to copy (Ctrl+C copies it from anywhere in the
                        // step). A hint is read out as an alert as it appears; the focus goes to
                        // its "Copy command" when it has one, and stays where it was otherwise.
                        TextEdit {
                            id: promptLabel
                            objectName: "promptLabel"
                            textFormat: TextEdit.PlainText
                            text: root.page.promptLabel
                            readOnly: true
                            selectByMouse: true
                            activeFocusOnPress: false
                            font: WarmFont.font(13, Font.DemiBold)
                            color: root.page.hint !== "" ? WarmPalette.accentAlt : WarmPalette.accent
                            width: parent.width
                            wrapMode: TextEdit.Wrap
                            Accessible.role: root.page.hint !== "" ? Accessible.AlertMessage : Accessible.StaticText
                            Accessible.name: text
                        }
                        Text {
                            objectName: "practiceSentence"
                            width: parent.width
                            textFormat: Text.PlainText
                            text: root.page.quotedSentence
                            font: WarmFont.font(17, Font.DemiBold)
                            color: WarmPalette.ink
                            wrapMode: Text.WordWrap
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        // A hint that holds a command copies it in one go.
                        WarmTextButton {
                            id: copyCommand
                            objectName: "copyCommand"
                            visible: root.page.hintCommand !== ""
                            property bool copied: false
                            // Once the card is back on screen (the hint comes with the end of
                            // the attempt).
                            function takeFocus() {
                                if (copyCommand.visible && root.enabled)
                                    copyCommand.forceActiveFocus()
                            }
                            title: copied ? "Copied" : "Copy command"
                            link: true
                            font: WarmFont.font(12, Font.DemiBold)
                            color: WarmPalette.accentAlt
                            verticalPadding: 4
                            onClicked: {
                                root.page.copyText(root.page.hintCommand)
                                copied = true
                            }
                            Connections {
                                target: root.page
                                function onHintChanged() {
                                    copyCommand.copied = false
                                    Qt.callLater(copyCommand.takeFocus)
                                }
                            }
                        }
                        Item {
                            visible: root.page.hint !== ""
                            width: parent.width
                            height: visible ? help.implicitHeight + 4 : 0
                            TextEdit {
                                id: help
                                y: 4
                                width: parent.width
                                readOnly: true
                                selectByMouse: true
                                textFormat: TextEdit.RichText
                                text: root.t.stuckEmail + "<span style=\"font-weight:800\">" + root.t.supportEmail + "</span>"
                                font: WarmFont.font(12, Font.Medium)
                                color: WarmPalette.inkSoft
                                Accessible.role: Accessible.StaticText
                                Accessible.name: root.t.stuckEmail + root.t.supportEmail
                            }
                        }
                    }
                }

                TintCard {
                    id: listeningCard
                    objectName: "listeningCard"
                    visible: root.practice === OnboardingState.Recording
                    color: WarmPalette.accentTint
                    Row {
                        spacing: 14
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: root.t.listening
                            font: WarmFont.font(13, Font.DemiBold)
                            color: WarmPalette.accentAlt
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        WaveformBars {
                            anchors.verticalCenter: parent.verticalCenter
                            color: WarmPalette.accentBright
                            count: 24
                            active: listeningCard.visible
                            height: 30
                        }
                    }
                }

                TintCard {
                    id: workingCard
                    objectName: "workingCard"
                    visible: root.practice === OnboardingState.Processing
                    color: WarmPalette.lilacTint
                    Row {
                        spacing: 12
                        height: 30
                        // A small spinner: a three-quarter arc turning once every 0.9 s.
                        Item {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            Accessible.ignored: true
                            Shape {
                                anchors.fill: parent
                                ShapePath {
                                    strokeColor: WarmPalette.accent
                                    strokeWidth: 2
                                    fillColor: "transparent"
                                    capStyle: ShapePath.RoundCap
                                    PathAngleArc { centerX: 9; centerY: 9; radiusX: 7; radiusY: 7; startAngle: 0; sweepAngle: 270 }
                                }
                            }
                            RotationAnimator on rotation {
                                from: 0
                                to: 360
                                duration: 900
                                loops: Animation.Infinite
                                running: workingCard.visible && !ReduceMotion.enabled
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: root.t.writingItDown
                            font: WarmFont.font(14, Font.DemiBold)
                            color: WarmPalette.accent
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }

                TintCard {
                    id: successCard
                    objectName: "successCard"
                    visible: root.practice === OnboardingState.Success
                    color: WarmPalette.greenTint
                    Column {
                        width: parent.width
                        spacing: 6
                        Row {
                            spacing: 7
                            SuccessBadge {
                                anchors.verticalCenter: parent.verticalCenter
                                size: 18
                                shown: successCard.visible
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.PlainText
                                text: root.t.natural
                                font: WarmFont.font(13, Font.DemiBold)
                                color: WarmPalette.greenDeep
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                        WordByWordText {
                            width: parent.width
                            text: OutsideText.head(root.page.transcribedText)
                            font: WarmFont.font(17, Font.DemiBold)
                            color: WarmPalette.ink
                            interval: 0.055
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 12
        }

        Reveal {
            Layout.fillWidth: true
            delay: 0.3
            distance: 10
            WarmButton {
                objectName: "continueButton"
                width: parent.width
                title: root.t.continueTitle
                trailingImage: "arrow.right"
                style: WarmButton.Dark
                enabled: root.page.succeeded
                onClicked: root.page.continueToVoiceProfile()
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.preferredHeight: 34
            WarmTextButton {
                objectName: "skipLink"
                anchors.centerIn: parent
                visible: !root.page.succeeded
                title: root.t.skipForNow
                link: true
                font: WarmFont.font(13, Font.DemiBold)
                color: WarmPalette.inkSoft
                hoverColor: WarmPalette.ink
                horizontalPadding: 10
                verticalPadding: 6
                ringRadius: 10
                onClicked: root.page.continueToVoiceProfile()
            }
        }
    }
}
