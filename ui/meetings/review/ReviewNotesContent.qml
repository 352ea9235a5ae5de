import QtQuick
import Orvella.Design

// The notes a language model wrote, as titled sections with bullet lists: summary, decisions,
// action items, discussed points, follow-ups and any further sections; an empty one is left
// out. `notes` is the map of MeetingReviewViewModel::notesToMap.
Column {
    id: root

    property var notes: ({})

    spacing: 18

    component Bullets: Column {
        property string title
        property string icon
        property string bullet
        property var items: []
        visible: items && items.length > 0
        width: root.width
        spacing: 7
        ReviewSectionLabel { title: parent.title; icon: parent.icon }
        Repeater {
            model: parent.items
            Row {
                required property string modelData
                spacing: 8
                width: root.width
                SymbolIcon {
                    name: parent.parent.bullet
                    size: 10
                    color: WarmPalette.inkSoft
                    visible: parent.parent.bullet.length > 0
                    y: 3
                }
                Text {
                    visible: parent.parent.bullet.length === 0
                    text: "•"
                    font: WarmFont.font(13, Font.Bold)
                    color: WarmPalette.inkSoft
                }
                TextEdit {
                    width: root.width - 24
                    text: modelData
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font: WarmFont.font(13, Font.Medium)
                    color: WarmPalette.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    Column {
        visible: (root.notes.summary || "").length > 0
        width: root.width
        spacing: 6
        ReviewSectionLabel { title: "Summary"; icon: "text.alignleft" }
        TextEdit {
            width: root.width
            text: root.notes.summary || ""
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font: WarmFont.font(13.5, Font.Medium)
            color: WarmPalette.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Bullets { title: "Decisions"; icon: "checkmark.seal"; bullet: "checkmark"; items: root.notes.keyDecisions || [] }
    Bullets { title: "Action items"; icon: "checklist"; bullet: "circle"; items: root.notes.actionItems || [] }
    Bullets { title: "Discussed"; icon: "bubble.left.and.bubble.right"; bullet: ""; items: root.notes.discussionPoints || [] }
    Bullets { title: "Follow-ups"; icon: "arrow.turn.down.right"; bullet: "arrow.right"; items: root.notes.followUps || [] }
    Repeater {
        model: root.notes.additionalSections || []
        Bullets {
            required property var modelData
            title: modelData.heading
            icon: "list.bullet"
            bullet: ""
            items: modelData.items
        }
    }
}
