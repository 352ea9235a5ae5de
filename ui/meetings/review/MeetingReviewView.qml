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
                text: root.model.title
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
                text: root.model.subtitle
                font: WarmFont.font(12, Font.Medium)
                color: WarmPalette.inkSoft
                Accessible.role: Accessible.StaticText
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

    ScrollView {
        id: scroll
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 14

            ReviewNotesCard {
                objectName: "notesCard"
                model: root.model
                visible: !root.model.isTranscription
                Layout.fillWidth: true
                Layout.leftMargin: 30
                Layout.rightMargin: 30
            }

            MeetingCard {
                objectName: "userNotesCard"
                visible: root.model.userNotesText.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 30
                Layout.rightMargin: 30
                Column {
                    width: parent.width
                    spacing: 6
                    MeetingSectionLabel { title: "Your notes"; icon: "note.text" }
                    TextEdit {
                        width: parent.width
                        text: root.model.userNotesText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        font: WarmFont.font(13, Font.Medium)
                        color: WarmPalette.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Your notes: " + text
                    }
                }
            }

            MeetingCard {
                objectName: "transcriptCard"
                Layout.fillWidth: true
                Layout.leftMargin: 30
                Layout.rightMargin: 30
                Column {
                    width: parent.width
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

                    TextEdit {
                        objectName: "reviewFlowingText"
                        visible: root.model.transcriptExpanded && root.model.isTranscription
                        width: parent.width
                        text: root.model.flowingText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        font: WarmFont.font(14, Font.Medium)
                        color: WarmPalette.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    // The rows are built only while the card is open.
                    Column {
                        objectName: "reviewSegments"
                        visible: root.model.transcriptExpanded && !root.model.isTranscription
                        x: -10
                        width: parent.width + 20
                        spacing: 2
                        Repeater {
                            model: parent.visible ? root.model.segments : null
                            delegate: SegmentRow {
                                width: parent ? parent.width : 0
                                onBookmarkToggled: (index) => root.model.toggleBookmark(index)
                            }
                        }
                    }
                }
            }

            MeetingCard {
                objectName: "recipientsCard"
                visible: root.model.showRecipientsCard
                Layout.fillWidth: true
                Layout.leftMargin: 30
                Layout.rightMargin: 30
                RecipientsSection {
                    model: root.model
                    width: parent.width
                }
            }

            Item { Layout.preferredHeight: 10 }
        }
    }

    AutoSendStrip {
        model: root.model
        Layout.fillWidth: true
    }
}
