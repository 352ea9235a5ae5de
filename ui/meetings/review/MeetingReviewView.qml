import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The wrap-up review: the header (title, subtitle, Copy, Export, Email, Done) stays in place over
// the scrolling cards (notes, the user's notes, the transcript, the recipients); the e-mail
// countdown or its confirmation sits under them.
ColumnLayout {
    id: root

    required property MeetingReviewViewModel model

    spacing: 0

    // The cards' entrance: the notes card, then the transcript card (every slice of it) fade in
    // and rise by `revealDistance` once the screen is on screen (revealCards); at once with
    // reduce motion on. Both play again each time the screen is shown.
    readonly property real revealDistance: 12
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
    property bool revealAsked: false
    function askReveal() {
        if (revealAsked || !onScreen)
            return
        revealAsked = true
        root.model.revealCards(ReduceMotion.enabled)
    }
    Component.onCompleted: askReveal()
    onOnScreenChanged: askReveal()

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 30
        Layout.rightMargin: 30
        Layout.topMargin: 26
        Layout.bottomMargin: 16
        spacing: 12

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Text {
                objectName: "screenTitle"
                text: OutsideText.line(root.model.title)
                textFormat: Text.PlainText
                font: WarmFont.font(22, Font.Bold, -0.5)
                color: WarmPalette.ink
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "reviewSubtitle"
                textFormat: Text.PlainText
                text: root.model.subtitle
                font: WarmFont.font(12, Font.Medium)
                color: WarmPalette.inkSoft
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // A write that saved nothing (an export, the meeting's file) says so until the next one.
            Text {
                objectName: "saveError"
                // Off the accessibility bus while it says nothing, and on it before it shows, so
                // that screen readers hear the alert appear.
                Accessible.ignored: text.length === 0
                visible: !Accessible.ignored
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: root.model.saveError
                wrapMode: Text.Wrap
                font: WarmFont.font(12, Font.DemiBold)
                color: WarmPalette.accentDeep
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }

        RowLayout {
            spacing: 8
            Layout.alignment: Qt.AlignTop
            MeetingActionButton {
                objectName: "copyButton"
                title: root.model.copyText
                icon: root.model.copyIcon
                onClicked: root.model.copy()
            }
            MeetingActionButton {
                objectName: "exportButton"
                title: "Export"
                icon: "square.and.arrow.down"
                onClicked: root.model.exportReview()
            }
            MeetingActionButton {
                objectName: "emailButton"
                visible: root.model.emailVisible
                enabled: root.model.emailEnabled
                opacity: enabled ? 1 : 0.55
                title: root.model.emailText
                icon: root.model.emailIcon
                Accessible.description: root.model.emailHelp
                ToolTip.visible: hovering
                ToolTip.text: root.model.emailHelp
                ToolTip.delay: 500
                onClicked: root.model.email()
            }
            DarkPillLabel {
                objectName: "doneButton"
                title: "Done"
                horizontalPadding: 16
                onClicked: root.model.done()
            }
        }
    }

    // One list for the whole column, so that a long meeting's transcript rows are built only
    // while on screen: the cards above the rows are its header, the rows its delegates (slices
    // of the transcript card), the card's end and the recipients its footer.
    ListView {
        id: body
        objectName: "reviewBody"
        ListReadingOrder { target: body.contentItem }
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        reuseItems: true
        ScrollBar.vertical: ScrollBar {}
        // No current row: a list with one scrolls back to it whenever its rows change (a new
        // late chunk, a recipient added), away from what the user reads or types.
        currentIndex: -1
        highlightFollowsCurrentItem: false
        keyNavigationEnabled: false

        // The cards are the header: when they grow (the notes arrive, the transcript opens)
        // the list keeps contentY, which would slide their top under the screen's header. A
        // review read from its top stays at its top.
        // Scrolled by hand or to follow the focus, it stays where it was put: a recipient added
        // at the bottom moves the list's origin as the rows are measured again, and must not
        // send the review back to its top.
        property bool atTop: true
        onContentYChanged: if (!moving) atTop = contentY <= originY + 1
        onMovementEnded: atTop = contentY <= originY + 1
        onOriginYChanged: if (atTop) contentY = originY

        FocusFollower { flickable: body }
        // The transcript's lines are one stop of the Tab order, the arrows going through them,
        // as in every list.
        Keys.onPressed: event => lineRows.keyPressed(event)
        ListRows { id: lineRows; list: body }

        // The transcript's rows: a meeting's lines, or a transcription's flowing text in blocks.
        readonly property bool rowsShown: root.model.transcriptExpanded
        readonly property real cardWidth: width - 60
        model: !rowsShown ? null : root.model.isTranscription ? flowingBlocks : root.model.segments

        header: Column {
            x: 30
            width: body.cardWidth
            spacing: 14

            ReviewNotesCard {
                objectName: "notesCard"
                model: root.model
                visible: !root.model.isTranscription
                width: parent.width
                opacity: root.model.notesCardShown ? 1 : 0
                transform: Translate {
                    y: root.model.notesCardShown ? 0 : root.revealDistance
                    Behavior on y { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.smooth } }
                }
                Behavior on opacity { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.smooth } }
            }

            MeetingCard {
                objectName: "userNotesCard"
                visible: root.model.userNotesText.length > 0
                width: parent.width
                Column {
                    width: parent.width
                    spacing: 6
                    MeetingSectionLabel { title: "Your notes"; icon: "note.text" }
                    LongText {
                        objectName: "reviewUserNotes"
                        width: parent.width
                        text: root.model.userNotesText
                        title: "Your notes"
                        font: WarmFont.font(13, Font.Medium)
                        color: WarmPalette.ink
                        accessibleName: "Your notes: " + shown
                    }
                }
            }

            // Lines whose audio was kept untranscribed, with "Transcribe again".
            KeptAudioCard {
                objectName: "keptAudioCard"
                width: parent.width
                count: root.model.keptAudioCount
                title: root.model.keptAudioTitle
                note: root.model.keptAudioNote
                action: root.model.keptAudioAction
                busy: root.model.keptAudioBusy
                onTranscribeAgain: root.model.transcribeAgain()
            }

            CardPiece {
                objectName: "transcriptCard"
                part: body.rowsShown ? CardPiece.Top : CardPiece.Whole
                width: parent.width
                opacity: root.model.transcriptCardShown ? 1 : 0
                transform: Translate {
                    y: root.model.transcriptCardShown ? 0 : root.revealDistance
                    Behavior on y { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.smooth } }
                }
                Behavior on opacity { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.smooth } }
                height: transcriptTop.implicitHeight + 18 + (body.rowsShown ? 12 : 18)
                Column {
                    id: transcriptTop
                    x: 18
                    y: 18
                    width: parent.width - 36
                    spacing: 12

                    Item {
                        id: transcriptHeader
                        objectName: "transcriptToggle"
                        width: parent.width
                        height: 22
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: "Transcript, " + root.model.lineCountText
                        Accessible.checkable: true
                        Accessible.checked: root.model.transcriptExpanded
                        Accessible.onPressAction: root.model.toggleTranscript()
                        Keys.onPressed: (event) => { if (headerRing.activates(event.key)) { root.model.toggleTranscript(); event.accepted = true } }
                        FocusRing { id: headerRing; target: transcriptHeader }
                        TapHandler { onTapped: root.model.toggleTranscript() }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        RowLayout {
                            anchors.fill: parent
                            spacing: 8
                            MeetingSectionLabel { title: "Transcript"; icon: "text.quote" }
                            Text {
                                textFormat: Text.PlainText
                                text: root.model.lineCountText
                                font: WarmFont.font(12, Font.Medium)
                                color: WarmPalette.inkFaint
                                Accessible.ignored: true
                            }
                            Item { Layout.fillWidth: true }
                            SymbolIcon {
                                name: "chevron.down"
                                size: 10
                                color: WarmPalette.inkSoft
                                rotation: root.model.transcriptExpanded ? 180 : 0
                            }
                        }
                    }
                }
            }
        }

        // A row's own roles: a meeting line's or a block's, as the model in use has them.
        delegate: CardPiece {
            id: slice
            objectName: "reviewSegment"
            required property int index
            required property var model
            // A row waiting in the reuse pool (the transcript made anew by "Transcribe again",
            // or scrolled away) keeps its last line where it was: it must neither be heard by a
            // screen reader nor reached with Tab.
            property bool pooled: false
            ListView.onPooled: pooled = true
            ListView.onReused: pooled = false
            visible: !pooled

            part: CardPiece.Middle
            x: 30
            width: body.cardWidth
            height: (row.item ? row.item.implicitHeight : 0) + 2
            opacity: root.model.transcriptCardShown ? 1 : 0
            transform: Translate {
                y: root.model.transcriptCardShown ? 0 : root.revealDistance
                Behavior on y { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.smooth } }
            }
            Behavior on opacity { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.smooth } }

            Loader {
                id: row
                x: root.model.isTranscription ? 18 : 8
                width: parent.width - 2 * x
                sourceComponent: root.model.isTranscription ? flowingBlock : segmentRow
            }
            Component {
                id: segmentRow
                SegmentRow {
                    segmentId: slice.model.segmentId
                    segmentIndex: slice.model.segmentIndex
                    timeText: slice.model.timeText
                    text: slice.model.text
                    speakerName: slice.model.speakerName
                    speakerInitial: slice.model.speakerInitial
                    speakerTint: slice.model.speakerTint
                    bookmarked: slice.model.bookmarked
                    failed: slice.model.failed
                    heard: !slice.pooled
                    tabStop: lineRows.isStop(slice.index)
                    onBookmarkToggled: (index) => root.model.toggleBookmark(index)
                }
            }
            Component {
                id: flowingBlock
                TextEdit {
                    objectName: "reviewFlowingText"
                    text: slice.model.block
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font: WarmFont.font(14, Font.Medium)
                    color: WarmPalette.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: slice.pooled
                }
            }
        }

        footer: Column {
            x: 30
            width: body.cardWidth
            spacing: 14
            topPadding: body.rowsShown ? 0 : 14

            CardPiece {
                visible: body.rowsShown
                part: CardPiece.Bottom
                width: parent.width
                height: 18
                opacity: root.model.transcriptCardShown ? 1 : 0
                transform: Translate {
                    y: root.model.transcriptCardShown ? 0 : root.revealDistance
                    Behavior on y { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.smooth } }
                }
                Behavior on opacity { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.smooth } }
            }

            MeetingCard {
                objectName: "recipientsCard"
                visible: root.model.showRecipientsCard
                width: parent.width
                RecipientsSection {
                    width: parent.width
                    open: root.model.recipientsOpen
                    summary: root.model.recipientsSummary
                    accountEmail: root.model.accountEmail
                    showHideMyEmailNote: root.model.showHideMyEmailNote
                    recipients: root.model.recipients
                    newRecipient: root.model.newRecipient
                    canAdd: root.model.canAddRecipient
                    onToggle: root.model.toggleRecipients()
                    onNewRecipientEdited: text => root.model.newRecipient = text
                    onAdd: root.model.addRecipient()
                    onRemove: address => root.model.removeRecipient(address)
                    onSaveAsDefault: root.model.saveRecipientsAsDefault()
                }
            }

            Item { width: 1; height: 10 }
        }
    }

    TextBlockModel {
        id: flowingBlocks
        text: root.model.isTranscription ? root.model.flowingText : ""
    }

    AutoSendStrip {
        model: root.model
        Layout.fillWidth: true
    }
}
