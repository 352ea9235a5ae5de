import QtQuick
import Orvella.Design
import Orvella.Ui

// Notes a language model wrote, as titled sections: `sections` is what the view model builds
// with MeetingTexts::notesSections (summary first, then the lists; empty ones left out). The
// texts are drawn from their markup, which escapes everything of the answer but its bold
// pairs; what a screen reader hears is the drawn text. Long notes are drawn in part: each text
// its head (LongText, whose "Show all" reads it whole), and only as many texts as the budget
// holds; with `cut`, "Show all notes" reads the whole notes (`wholeText()`).
Column {
    id: root

    property var sections: []
    property bool cut: false
    property var wholeText: () => ""

    spacing: 18

    Repeater {
        model: root.sections
        delegate: Column {
            id: section
            required property var modelData
            width: root.width
            spacing: modelData.text.length > 0 ? 6 : 7

            MeetingSectionLabel {
                title: section.modelData.title
                icon: section.modelData.icon
            }
            LongText {
                visible: section.modelData.text.length > 0
                width: parent.width
                text: section.modelData.text
                markup: section.modelData.textMarkup
                title: section.modelData.title
                font: WarmFont.font(13.5, Font.Medium)
                color: WarmPalette.ink
            }
            Repeater {
                model: section.modelData.items
                delegate: Row {
                    id: bullet
                    required property string modelData
                    required property int index
                    width: section.width
                    spacing: 8
                    Item {
                        width: 12
                        height: item.font.pixelSize * 1.3
                        Rectangle {
                            visible: section.modelData.bullet === "dot"
                            anchors.centerIn: parent
                            width: 4; height: 4; radius: 2
                            color: WarmPalette.inkFaint
                        }
                        SymbolIcon {
                            visible: section.modelData.bullet !== "dot"
                            anchors.centerIn: parent
                            name: section.modelData.bullet
                            size: 9
                            font.weight: Font.Bold
                            color: WarmPalette.accentBright
                        }
                    }
                    LongText {
                        id: item
                        width: bullet.width - 20
                        text: bullet.modelData
                        markup: section.modelData.itemMarkups[bullet.index]
                        title: section.modelData.title
                        font: WarmFont.font(13, Font.Medium)
                        color: WarmPalette.ink
                    }
                }
            }
        }
    }

    ShowAllButton {
        objectName: "showAllNotes"
        visible: root.cut
        title: "Show all notes"
        readerTitle: "Notes"
        readText: root.wholeText
    }
}
