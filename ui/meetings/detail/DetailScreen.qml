import QtQuick
import QtQuick.Controls
import Orvella.Design
import Orvella.Ui

// One saved meeting: back, the title and facts with Copy / Export / Email / Delete, then the
// e-mail panel, the notes (or "Make notes"), "Your notes" and the transcript. The page
// (PastMeetingDetailViewModel) holds every state and action; the delete confirmation is the
// dialog here (Export's save dialog is the program's, opened by the page).
Item {
    id: root

    required property MeetingTabViewModel host
    readonly property MeetingTabViewModel tab: host
    required property PastMeetingDetailViewModel page

    Component.onCompleted: page.appear()

    MeetingsBackLabel {
        id: back
        objectName: "detailBack"
        x: 30
        y: 22
        onClicked: root.page.back()
    }

    // --- Header -------------------------------------------------------------------------------
    Item {
        id: header
        x: 30
        anchors.top: back.bottom
        anchors.topMargin: 10
        width: root.width - 60
        height: Math.max(titles.implicitHeight, actions.implicitHeight)

        Column {
            id: titles
            anchors.left: parent.left
            anchors.right: actions.left
            anchors.rightMargin: 12
            spacing: 4
            Text {
                id: detailTitle
                objectName: "detailTitle"
                width: parent.width
                text: OutsideText.line(root.page.title)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: WarmFont.font(22, Font.Bold, -0.5)
                color: WarmPalette.ink
                Accessible.role: Accessible.Heading
                Accessible.name: text
                // A title cut at two lines shows whole over it while the pointer rests on it, as
                // a cut row of the meetings' lists does (a screen reader hears it whole).
                HoverHandler { id: titleHover }
                ToolTip.visible: truncated && titleHover.hovered
                ToolTip.text: text
                ToolTip.delay: 500
            }
            Text {
                objectName: "detailMeta"
                width: parent.width
                textFormat: Text.PlainText
                text: OutsideText.line(root.page.metaLine)
                // Beside the four actions a date, a duration and the speakers take a second line.
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: WarmFont.font(12, Font.Medium)
                color: WarmPalette.inkSoft
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // A file larger than a meeting file may be is shown by its head: said, not left to guess.
            Text {
                objectName: "headOnly"
                visible: text.length > 0
                width: parent.width
                textFormat: Text.PlainText
                text: root.page.headOnlyText
                wrapMode: Text.Wrap
                font: WarmFont.font(12, Font.Medium)
                color: WarmPalette.inkSoft
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
            }
            // A write that saved nothing (an export, the notes, the deletion) says so until the next one.
            Text {
                objectName: "saveError"
                // Off the accessibility bus while it says nothing, and on it before it shows, so
                // that screen readers hear the alert appear.
                Accessible.ignored: text.length === 0
                visible: !Accessible.ignored
                width: parent.width
                textFormat: Text.PlainText
                text: root.page.saveError
                wrapMode: Text.Wrap
                font: WarmFont.font(12, Font.DemiBold)
                color: WarmPalette.accentDeep
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
        Row {
            id: actions
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 8
            // Copy and Export give the file's text: not before it is read.
            MeetingActionButton {
                objectName: "copyButton"
                enabled: !root.page.loading
                opacity: enabled ? 1 : 0.6
                title: root.page.copyTitle
                icon: root.page.copyIcon
                // A file too large to be shown whole: Copy says it copies what is shown.
                Accessible.description: root.page.copyHelp
                ToolTip.visible: root.page.copyHelp.length > 0 && hovering && !pressed
                ToolTip.delay: 600
                ToolTip.text: root.page.copyHelp
                onClicked: root.page.copy()
            }
            MeetingActionButton {
                objectName: "exportButton"
                enabled: !root.page.loading
                opacity: enabled ? 1 : 0.6
                title: "Export"
                icon: "square.and.arrow.down"
                onClicked: root.page.exportContent()
            }
            MeetingActionButton {
                objectName: "emailButton"
                title: root.page.emailTitle
                icon: root.page.emailIcon
                enabled: root.page.emailEnabled
                opacity: enabled ? 1 : 0.6
                Accessible.description: root.page.emailHelp
                ToolTip.visible: hovering && !pressed
                ToolTip.delay: 600
                ToolTip.text: root.page.emailHelp
                onClicked: root.page.emailButtonTapped()
            }
            PressableStyle {
                objectName: "deleteButton"
                width: 32
                height: 32
                Accessible.name: "Delete this meeting"
                ToolTip.visible: hovering && !pressed
                ToolTip.delay: 600
                ToolTip.text: "Delete this meeting"
                onClicked: root.page.requestDelete()
                Rectangle {
                    width: 32
                    height: 32
                    radius: 8
                    color: Qt.rgba(1, 1, 1, 0.9)
                    border.width: 1
                    border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.08)
                    SymbolIcon { anchors.centerIn: parent; name: "trash"; size: 12; font.weight: Font.DemiBold; color: WarmPalette.inkSoft }
                }
            }
        }
    }

    // --- Cards and transcript ---------------------------------------------------------------
    // One list for the whole column: the cards are its header, the transcript lines its rows
    // (built as they scroll into view, so a three-hour meeting opens at once), the card's
    // bottom edge its footer.
    // The column and the list laid out with the panel first, so that where it lies is known.
    function revealEmailPanel(panel) {
        if (!panel.visible || !lines.headerItem)
            return
        lines.headerItem.forceLayout()
        lines.forceLayout()
        follower.reveal(panel)
    }

    readonly property color cardFill: Qt.rgba(1, 1, 1, 0.94)
    readonly property color cardLine: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.06)

    ListView {
        id: lines
        objectName: "transcriptList"
        ListReadingOrder { target: lines.contentItem }
        anchors.fill: parent
        anchors.topMargin: header.y + header.height + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        model: root.page.transcriptExpanded ? root.page.transcript : null
        spacing: 0
        // No current row: the list would give its first line the focus as the lines open, away
        // from the disclosure Return was pressed on (ListRows keeps it so).
        currentIndex: -1
        highlightFollowsCurrentItem: false
        keyNavigationEnabled: false
        ListRows { list: lines; controls: false }

        // A recipient added above the field, or the cards growing, keeps the focused control
        // in sight.
        FocusFollower { id: follower; flickable: lines }

        header: Column {
            id: column
            x: 30
            width: lines.width - 60
            spacing: 14

            // E-mail panel
            MeetingCard {
                id: emailPanel
                objectName: "emailPanel"
                visible: root.page.showRecipients
                width: column.width
                // Opened from the header while the column is scrolled down: into view, as the
                // focus follower brings a control.
                onVisibleChanged: if (visible) Qt.callLater(root.revealEmailPanel, emailPanel)
                Column {
                    width: parent.width
                    spacing: 10
                    MeetingSectionLabel { title: "Email the notes"; icon: "envelope" }
                    RecipientsSection {
                        width: parent.width
                        collapsible: false
                        accountEmail: root.page.accountEmail
                        recipients: root.page.extraRecipients
                        newRecipient: root.page.newRecipient
                        canAdd: root.page.canAddRecipient
                        onNewRecipientEdited: text => root.page.newRecipient = text
                        onAdd: root.page.addRecipient()
                        onRemove: address => root.page.removeRecipient(address)
                        onSaveAsDefault: root.page.saveRecipientsAsDefault()
                        actions: PressableStyle {
                            objectName: "sendButton"
                            width: sendRow.implicitWidth + 28
                            height: 32
                            Accessible.name: "Send"
                            onClicked: root.page.sendTapped()
                            Rectangle {
                                width: parent.width
                                height: 32
                                radius: 8
                                color: WarmPalette.ink
                                Row {
                                    id: sendRow
                                    anchors.centerIn: parent
                                    spacing: 6
                                    SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "paperplane.fill"; size: 10; color: "white" }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: "Send"
                                        font: WarmFont.font(12.5, Font.Bold)
                                        color: "white"
                                        Accessible.ignored: true
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // Notes
            Reveal {
                width: column.width
                height: notesCard.height
                delay: 0.06
                distance: 12
                MeetingCard {
                    id: notesCard
                    objectName: "notesCard"
                    width: column.width
                    Item {
                        width: parent.width
                        height: root.page.loading ? loadingBars.height
                              : root.page.isGenerating ? writing.height
                              : root.page.hasNotes ? notesColumn.height : generate.height
                        // The meeting's file is still being read.
                        PlaceholderBars {
                            id: loadingBars
                            objectName: "loadingBars"
                            visible: root.page.loading
                            width: parent.width
                            model: root.page
                        }
                        WritingIndicator {
                            id: writing
                            visible: !root.page.loading && root.page.isGenerating
                        }
                        Column {
                            id: notesColumn
                            visible: !root.page.loading && !root.page.isGenerating && root.page.hasNotes
                            width: parent.width
                            spacing: 18
                            MeetingNotesContent {
                                id: notes
                                objectName: "detailNotes"
                                width: parent.width
                                sections: root.page.notesSections
                                cut: root.page.notesCut
                                wholeText: () => root.page.notesText()
                            }
                            // Lines transcribed again after the notes were made: they can be
                            // made again.
                            Item {
                                visible: root.page.notesOutdated
                                width: parent.width
                                height: Math.max(outdatedText.implicitHeight, makeNotesAgain.height)
                                Text {
                                    id: outdatedText
                                    anchors.left: parent.left
                                    anchors.right: makeNotesAgain.left
                                    anchors.rightMargin: 14
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Parts of the transcript were transcribed after these notes were made."
                                    wrapMode: Text.Wrap
                                    font: WarmFont.font(12, Font.Medium)
                                    color: WarmPalette.inkSoft
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                                DarkPillLabel {
                                    id: makeNotesAgain
                                    objectName: "makeNotesAgain"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    title: "Make notes again"
                                    horizontalPadding: 14
                                    onClicked: root.page.generateNotes()
                                }
                            }
                        }
                        Column {
                            id: generate
                            visible: !root.page.loading && !root.page.isGenerating && !root.page.hasNotes
                            width: parent.width
                            spacing: 12
                            Item {
                                width: parent.width
                                height: 36
                                Rectangle {
                                    id: sparkle
                                    width: 36
                                    height: 36
                                    radius: 18
                                    color: WarmPalette.accentTint
                                    SymbolIcon { anchors.centerIn: parent; name: "sparkles"; size: 15; font.weight: Font.DemiBold; color: WarmPalette.accentBright }
                                }
                                Column {
                                    anchors.left: sparkle.right
                                    anchors.leftMargin: 14
                                    anchors.right: makeNotes.left
                                    anchors.rightMargin: 14
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2
                                    Text {
                                        text: "No notes yet"
                                        font: WarmFont.font(14, Font.Bold)
                                        color: WarmPalette.ink
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                    }
                                    Text {
                                        width: parent.width
                                        text: "Turn the transcript into a summary and action items."
                                        elide: Text.ElideRight
                                        font: WarmFont.font(12, Font.Medium)
                                        color: WarmPalette.inkSoft
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                    }
                                }
                                DarkPillLabel {
                                    id: makeNotes
                                    objectName: "makeNotes"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    title: "Make notes"
                                    horizontalPadding: 14
                                    onClicked: root.page.generateNotes()
                                }
                            }
                            Rectangle {
                                width: parent.width
                                height: 34
                                radius: 9
                                color: WarmPalette.canvas
                                SymbolIcon {
                                    id: scope
                                    x: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "scope"
                                    size: 11
                                    font.weight: Font.DemiBold
                                    color: WarmPalette.inkFaint
                                }
                                TextField {
                                    objectName: "focusField"
                                    anchors.left: scope.right
                                    anchors.leftMargin: 8
                                    anchors.right: parent.right
                                    anchors.rightMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    placeholderText: "Optional focus, like \u201Cclient feedback\u201D"
                                    text: root.page.focusInstruction
                                    maximumLength: OutsideText.fieldChars
                                    onTextEdited: root.page.focusInstruction = text
                                    onAccepted: root.page.generateNotes()
                                    font: WarmFont.font(12.5, Font.Medium)
                                    background: null
                                    leftPadding: 0
                                    Accessible.name: "Optional focus"
                                }
                            }
                        }
                    }
                }
            }

            // Your notes
            MeetingCard {
                objectName: "userNotesCard"
                visible: root.page.userNotes.length > 0
                width: column.width
                Column {
                    width: parent.width
                    spacing: 6
                    MeetingSectionLabel { title: "Your notes"; icon: "note.text" }
                    LongText {
                        objectName: "detailUserNotes"
                        width: parent.width
                        text: root.page.userNotes
                        title: "Your notes"
                        font: WarmFont.font(13, Font.Medium)
                        color: WarmPalette.ink
                    }
                }
            }


            // Lines whose audio was kept untranscribed, with "Transcribe again".
            KeptAudioCard {
                objectName: "keptAudioCard"
                width: column.width
                count: root.page.keptAudioCount
                title: root.page.keptAudioTitle
                note: root.page.keptAudioNote
                action: root.page.keptAudioAction
                busy: root.page.keptAudioBusy
                onTranscribeAgain: root.page.transcribeAgain()
            }

            // Transcript card: its top with the header; the lines follow as the list's rows.
            Item {
                id: transcriptTop
                objectName: "transcriptCard"
                width: column.width
                height: 18 + 24 + (root.page.transcriptExpanded ? 12 : 18)
                clip: true
                Rectangle {
                    width: parent.width
                    height: parent.height + (root.page.transcriptExpanded ? 20 : 0)
                    radius: 16
                    color: root.cardFill
                    border.width: 1
                    border.color: root.cardLine
                }
                Item {
                    id: transcriptHeader
                    objectName: "transcriptHeader"
                    x: 18
                    y: 18
                    width: parent.width - 36
                    height: 24
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        MeetingSectionLabel { anchors.verticalCenter: parent.verticalCenter; title: "Transcript"; icon: "text.quote" }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: root.page.transcriptCount
                            font: WarmFont.font(12, Font.Medium)
                            color: WarmPalette.inkFaint
                        }
                    }
                    SymbolIcon {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.down"
                        size: 10
                        font.weight: Font.Bold
                        color: WarmPalette.inkSoft
                        rotation: root.page.transcriptExpanded ? 180 : 0
                    }
                    PointingHandCursor {}
                    TapHandler { onTapped: root.page.toggleTranscript() }
                    activeFocusOnTab: true
                    Keys.onPressed: event => {
                        if (!event.isAutoRepeat && transcriptFocus.activates(event.key)) {
                            event.accepted = true
                            root.page.toggleTranscript()
                        }
                    }
                    FocusRing { id: transcriptFocus; target: transcriptHeader; radius: 6 }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Transcript, " + root.page.transcriptCount
                    Accessible.checkable: true
                    Accessible.checked: root.page.transcriptExpanded
                    Accessible.focusable: true
                    Accessible.onPressAction: root.page.toggleTranscript()
                }
            }
        }

        delegate: TranscriptLineRow {
            listWidth: lines.width
            cardFill: root.cardFill
            cardLine: root.cardLine
        }

        footer: Item {
            width: lines.width
            height: (root.page.transcriptExpanded ? 18 : 0) + 24
            Item {
                visible: root.page.transcriptExpanded
                x: 30
                width: lines.width - 60
                height: 18
                clip: true
                Rectangle {
                    y: -20
                    width: parent.width
                    height: 38
                    radius: 16
                    color: root.cardFill
                    border.width: 1
                    border.color: root.cardLine
                }
            }
        }
    }

    // --- Dialogs -------------------------------------------------------------------------------
    Dialog {
        id: deleteDialog
        objectName: "deleteDialog"
        anchors.centerIn: parent
        modal: true
        visible: root.page.confirmDelete
        title: "Delete this meeting?"
        closePolicy: Popup.CloseOnEscape
        onRejected: root.page.deleteCancelled()
        onClosed: root.page.deleteCancelled()
        // "Delete" has the focus when the dialog opens: Return (or Space) confirms, Escape cancels.
        onOpened: deleteConfirm.forceActiveFocus()
        width: 340
        padding: 22
        topPadding: 8
        background: Rectangle {
            radius: 12
            color: WarmPalette.card
            border.width: 1
            border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.08)
        }
        header: Label {
            text: deleteDialog.title
            textFormat: Text.PlainText
            font: WarmFont.font(15, Font.Bold)
            color: WarmPalette.ink
            leftPadding: 22
            rightPadding: 22
            topPadding: 20
            Accessible.role: Accessible.Heading
        }
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: "Its transcript and notes are removed from this computer."
            font: WarmFont.font(12.5, Font.Medium)
            color: WarmPalette.inkSoft
        }
        footer: DialogButtonBox {
            padding: 16
            leftPadding: 22
            rightPadding: 22
            background: Item {}
            // The kit's buttons: the one with the focus draws the ring, so that the picture
            // tells which one Return presses.
            WarmSmallButton {
                id: deleteConfirm
                objectName: "deleteConfirm"
                text: "Delete"
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: root.page.deleteConfirmed()
            }
            WarmSmallButton {
                objectName: "deleteCancel"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}
