import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The live transcript card: the header (title, speaker chips, copy), a hairline, the transcript
// (the empty state, the flowing text of a transcription or the segment list of a meeting) and,
// in meeting mode, the user's notes. The list follows its end only when a line is added.
Rectangle {
    id: root

    required property MeetingLiveViewModel model

    radius: 16
    color: Qt.rgba(1, 1, 1, 0.94)
    border.width: 1
    border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.06)
    clip: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 10

            Text {
                objectName: "screenTitle"
                textFormat: Text.PlainText
                text: root.model.title
                font: WarmFont.font(13.5, Font.Bold)
                color: WarmPalette.ink
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Row {
                objectName: "speakerChips"
                visible: root.model.showSpeakerChips
                spacing: 12
                Repeater {
                    model: root.model.speakers
                    delegate: SpeakerChip { live: root.model }
                }
            }

            Item { Layout.fillWidth: true }

            Rectangle {
                id: copyButton
                objectName: "copyTranscript"
                implicitWidth: 28
                implicitHeight: 28
                radius: 7
                color: WarmPalette.canvas
                enabled: root.model.hasSegments
                opacity: enabled ? 1 : 0.5
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: "Copy the transcript so far"
                Accessible.onPressAction: root.model.copyTranscript()
                Keys.onReturnPressed: root.model.copyTranscript()
                Keys.onSpacePressed: root.model.copyTranscript()
                ToolTip.visible: copyHover.hovered
                ToolTip.text: Accessible.name
                ToolTip.delay: 500

                SymbolIcon {
                    anchors.centerIn: parent
                    name: "doc.on.doc"
                    size: 11
                    color: WarmPalette.inkSoft
                }
                FocusRing { target: copyButton }
                TapHandler { onTapped: root.model.copyTranscript() }
                HoverHandler { id: copyHover; cursorShape: copyButton.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: WarmPalette.line }

        // The meeting records nothing now (its sound server is gone): said above the transcript.
        Rectangle {
            objectName: "notRecording"
            visible: root.model.notRecordingText !== ""
            Layout.fillWidth: true
            Layout.preferredHeight: notRecordingLine.implicitHeight + 16
            color: WarmPalette.accentTint

            Text {
                id: notRecordingLine
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                text: root.model.notRecordingText
                font: WarmFont.font(12.5, Font.DemiBold)
                color: WarmPalette.ink
                // Off the accessibility bus while it says nothing, and on it before it shows, so
                // that screen readers hear the alert appear.
                Accessible.ignored: text.length === 0
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }

        // The meeting's copy on disk could not be written: said while it lasts.
        Text {
            objectName: "notKept"
            // Off the accessibility bus while it says nothing, and on it before it shows, so
            // that screen readers hear the alert appear.
            Accessible.ignored: text.length === 0
            visible: !Accessible.ignored
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            textFormat: Text.PlainText
            text: root.model.notKeptText
            wrapMode: Text.Wrap
            font: WarmFont.font(12, Font.DemiBold)
            color: WarmPalette.accentDeep
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        // Nothing yet.
        Item {
            objectName: "emptyState"
            visible: !root.model.hasSegments
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                anchors.centerIn: parent
                spacing: 6
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    textFormat: Text.PlainText
                    text: root.model.notRecordingText !== "" ? "Not recording" : "Listening…"
                    font: WarmFont.font(15, Font.Bold)
                    color: WarmPalette.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    textFormat: Text.PlainText
                    text: root.model.emptyExplanation
                    font: WarmFont.font(12, Font.Medium)
                    color: WarmPalette.inkSoft
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        // A transcription: one flowing text, in blocks laid out as they scroll into view.
        BlockTextView {
            id: flowing
            objectName: "flowingTranscript"
            visible: root.model.hasSegments && root.model.isTranscription
            Layout.fillWidth: true
            Layout.fillHeight: true
            topMargin: 12
            bottomMargin: 12
            leftMargin: 20
            rightMargin: 20
            text: root.model.flowingText
            font: WarmFont.font(14, Font.Medium)

            NumberAnimation {
                id: flowingScroll
                target: flowing
                property: "contentY"
                duration: 150
                easing.type: Easing.OutQuad
            }
            // The first words come as the text shows, before its layout gave it a height: the
            // end is found once it has one (found at a height of 0, the words lay above the
            // view until the next ones came).
            property bool endPending: false
            onHeightChanged: if (endPending && height > 0) { endPending = false; positionViewAtEnd() }
            function scrollToEnd() {
                if (height <= 0) {
                    endPending = true
                    return
                }
                flowingScroll.stop()
                const from = contentY
                positionViewAtEnd()
                const to = contentY
                contentY = from
                flowingScroll.to = to
                flowingScroll.start()
            }
        }

        // A meeting: one row per segment, built lazily.
        ListView {
            id: list
            objectName: "segmentList"
            ListReadingOrder { target: list.contentItem }
            visible: root.model.hasSegments && !root.model.isTranscription
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 2
            topMargin: 8
            bottomMargin: 8
            leftMargin: 8
            rightMargin: 8
            model: root.model.segments
            reuseItems: true
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: "Transcript lines"
            Accessible.description: rows.position
            // One stop of the Tab order: the arrows go through the lines, as in every list.
            currentIndex: -1
            highlightFollowsCurrentItem: false
            keyNavigationEnabled: false
            Keys.onPressed: event => rows.keyPressed(event)
            ListRows { id: rows; list: list }
            FocusFollower { flickable: list }
            // A new line fades in from 6 px lower; nothing moves with reduce motion on.
            add: Transition {
                enabled: !ReduceMotion.enabled
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 250; easing.type: Easing.OutQuad }
                NumberAnimation { property: "y"; from: ViewTransition.destination.y + 6; duration: 250; easing.type: Easing.OutQuad }
            }
            delegate: SegmentRow {
                required property int index
                width: list.width - 16
                tabStop: rows.isStop(index)
                // A row waiting in the reuse pool keeps its last line: it must neither be heard
                // by a screen reader nor reached with Tab.
                property bool pooled: false
                ListView.onPooled: pooled = true
                ListView.onReused: pooled = false
                visible: !pooled
                heard: !pooled
                onBookmarkToggled: (index) => root.model.toggleBookmark(index)
            }

            NumberAnimation {
                id: listScroll
                target: list
                property: "contentY"
                duration: 300
                easing.type: Easing.OutQuad
            }
            // As the flowing text's: the end found once the list has a height.
            property bool endPending: false
            onHeightChanged: if (endPending && height > 0) { endPending = false; positionViewAtEnd() }
            function scrollToEnd() {
                // A line the keyboard is on stays in view: the new lines are not followed then.
                if (rows.focusedRow() >= 0)
                    return
                if (height <= 0) {
                    endPending = true
                    return
                }
                listScroll.stop()
                const from = contentY
                positionViewAtEnd()
                const to = contentY
                contentY = from
                listScroll.to = to
                listScroll.start()
            }
        }

        Connections {
            target: root.model
            function onScrollToLatest() {
                if (root.model.isTranscription)
                    Qt.callLater(flowing.scrollToEnd)
                else
                    Qt.callLater(list.scrollToEnd)
            }
        }

        Rectangle {
            visible: root.model.showNotesEditor
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: WarmPalette.line
        }

        ColumnLayout {
            visible: root.model.showNotesEditor
            Layout.fillWidth: true
            Layout.preferredHeight: 90
            Layout.maximumHeight: 90
            Layout.fillHeight: false
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 4

            Text {
                text: "Your notes"
                font: WarmFont.font(12, Font.Bold)
                color: WarmPalette.inkSoft
                Accessible.ignored: true
            }
            // The notes wrap at the card's width: a long line never widens the editor.
            WarmScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                TextArea {
                    id: notes
                    objectName: "notesEditor"
                    font: WarmFont.font(13, Font.Medium)
                    wrapMode: TextEdit.Wrap
                    background: null
                    leftPadding: 0
                    Accessible.name: "Your notes"
                    // Holds the notes' first part (the model's notesEditorText): written on every
                    // edit, taken from the model only when it differs, so the cursor never jumps
                    // while typing.
                    Component.onCompleted: text = root.model.notesEditorText
                    onTextChanged: if (text !== root.model.notesEditorText) root.model.notesEditorText = text
                    Connections {
                        target: root.model
                        function onUserNotesChanged() {
                            if (notes.text !== root.model.notesEditorText)
                                notes.text = root.model.notesEditorText
                        }
                    }
                    // A paste or a drop goes through the model, which keeps what the editor
                    // cannot hold: the editor itself would lay megabytes out at once.
                    function put(inserted) {
                        const cursor = root.model.insertIntoNotes(text, selectionStart, selectionEnd, inserted)
                        text = root.model.notesEditorText
                        cursorPosition = Math.min(cursor, length)
                    }
                    Keys.onPressed: event => {
                        if (event.matches(StandardKey.Paste)) {
                            event.accepted = true
                            put(root.model.clipboardText(false))
                        }
                    }
                    // Tab and Shift+Tab move the focus on, as from the Dictionary's editors: the
                    // keyboard must be able to leave the notes (a tab has no place in them).
                    function moveFocus(forward, event) {
                        const next = notes.nextItemInFocusChain(forward)
                        if (next && next !== notes)
                            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                        event.accepted = true
                    }
                    Keys.onTabPressed: event => moveFocus(true, event)
                    Keys.onBacktabPressed: event => moveFocus(false, event)
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.MiddleButton
                        cursorShape: Qt.IBeamCursor
                        onClicked: mouse => {
                            notes.forceActiveFocus()
                            notes.cursorPosition = notes.positionAt(mouse.x, mouse.y)
                            notes.put(root.model.clipboardText(true))
                        }
                    }
                    DropArea {
                        anchors.fill: parent
                        keys: ["text/plain"]
                        onDropped: drop => {
                            if (!drop.hasText)
                                return
                            drop.accept(Qt.CopyAction)
                            notes.cursorPosition = notes.positionAt(drop.x, drop.y)
                            notes.put(drop.text)
                        }
                    }

                    Text {
                        visible: notes.text.length === 0
                        x: 5
                        y: notes.topPadding
                        text: "Jot anything here. It’s folded into the notes after."
                        font: WarmFont.font(13, Font.Medium)
                        color: WarmPalette.inkFaint
                        // Read while it shows, after the editor it stands in.
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.ignored: !visible
                    }
                }
            }
            Text {
                objectName: "notesKept"
                visible: text.length > 0
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: root.model.notesKeptText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: WarmFont.font(11.5, Font.Medium)
                color: WarmPalette.inkSoft
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
