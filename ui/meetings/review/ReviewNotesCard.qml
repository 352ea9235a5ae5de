import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The review's notes card: the writing indicator while the notes are written or refined, the
// notes with the refine field once they exist (and the offer to make them again once lines were
// transcribed after them), else the offer to make them.
MeetingCard {
    id: root

    required property MeetingReviewViewModel model

    // One of the three at a time; a Column counts only the shown one, so the card takes its
    // height (the notes' own, hidden while they are rewritten, never leave it blank).
    Column {
        width: parent.width

        WritingNotesIndicator {
            model: root.model
            width: parent.width
            visible: root.model.notesState === MeetingReviewViewModel.Writing
        }

        Column {
            width: parent.width
            spacing: 18
            visible: root.model.notesState === MeetingReviewViewModel.Notes

            MeetingNotesContent {
                width: parent.width
                sections: root.model.notesSections
            }

            // Lines transcribed again after the notes were made: they can be made again.
            RowLayout {
                width: parent.width
                spacing: 14
                visible: root.model.notesOutdated

                Text {
                    Layout.fillWidth: true
                    text: "Parts of the transcript were transcribed after these notes were made."
                    font: WarmFont.font(12, Font.Medium)
                    color: WarmPalette.inkSoft
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                DarkPillLabel {
                    objectName: "makeNotesAgain"
                    title: "Make notes again"
                    horizontalPadding: 14
                    onClicked: root.model.makeNotes()
                }
            }

            Rectangle {
                width: parent.width
                height: 38
                radius: 10
                color: WarmPalette.canvas
                border.width: 1
                border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.06)

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 8
                    SymbolIcon { name: "wand.and.stars"; size: 12; color: WarmPalette.accentBright }
                    TextField {
                        id: refine
                        objectName: "refineField"
                        Layout.fillWidth: true
                        placeholderText: "Ask for changes, like “shorter” or “only action items”"
                        text: root.model.refinePrompt
                        maximumLength: OutsideText.fieldChars
                        onTextEdited: root.model.refinePrompt = text
                        onAccepted: root.model.submitRefinement()
                        font: WarmFont.font(12.5, Font.Medium)
                        background: null
                        Accessible.name: "Ask for changes to the notes"
                    }
                }
            }
        }

        RowLayout {
            width: parent.width
            spacing: 14
            visible: root.model.notesState === MeetingReviewViewModel.MakeNotes

            Rectangle {
                implicitWidth: 36
                implicitHeight: 36
                radius: 18
                color: WarmPalette.accentTint
                SymbolIcon { anchors.centerIn: parent; name: "sparkles"; size: 15; color: WarmPalette.accentBright }
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text {
                    text: "No notes yet"
                    font: WarmFont.font(14, Font.Bold)
                    color: WarmPalette.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    text: "Turn the transcript below into a summary and action items."
                    font: WarmFont.font(12, Font.Medium)
                    color: WarmPalette.inkSoft
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                // Notes asked for that did not come: said here, where they were asked for.
                Text {
                    objectName: "notesError"
                    Accessible.ignored: text.length === 0
                    visible: !Accessible.ignored
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: root.model.notesError
                    wrapMode: Text.Wrap
                    font: WarmFont.font(12, Font.DemiBold)
                    color: WarmPalette.accentDeep
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }
            DarkPillLabel {
                objectName: "makeNotes"
                title: "Make notes"
                horizontalPadding: 14
                onClicked: root.model.makeNotes()
            }
        }
    }
}
