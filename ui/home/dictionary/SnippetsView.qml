import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// "Voice snippets": the stored snippets and the form that adds one. Only the "Add snippet"
// button adds; the common-word warning never blocks it. A very long list scrolls inside its
// own frame so that the page stays quick to open; it is one stop of the Tab order, the arrows
// going through its rows (ListRows).
ColumnLayout {
    id: root

    required property SettingsTab host
    required property SnippetsViewModel page
    readonly property SnippetsViewModel model: page

    spacing: 10

    // A snippet deleted from the keyboard hands the focus to the row that takes its place (the
    // one below, else the one above), or to the form when none is left: the focus stays where
    // the user works.
    function deleteSnippet(index) {
        const fromKeyboard = list.activeFocus
        root.model.deleteSnippet(index)
        if (fromKeyboard)
            Qt.callLater(focusRow, index)
    }
    function focusRow(index) {
        if (list.count === 0)
            triggerField.forceActiveFocus(Qt.TabFocusReason)
        else
            rows.moveTo(index)
    }

    RowLayout {
        Layout.fillWidth: true
        SectionHeader { title: "Voice snippets" }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "snippetsTotal"
            visible: text !== ""
            textFormat: Text.PlainText
            text: root.model.usedText
            font: WarmFont.font(10, Font.Normal)
            color: HomeColors.textTertiary
        }
    }

    Text {
        text: "Say a trigger by itself to insert its text — signature blocks, standard clauses, canned replies. Inserted exactly as typed, never rephrased."
        font: WarmFont.font(11, Font.Normal)
        color: HomeColors.textSecondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        text: "Different from “Always write it your way” above: that fixes single words as you talk; this inserts a whole block of text when you say the trigger on its own."
        font: WarmFont.font(10, Font.Normal)
        color: HomeColors.textTertiary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ListView {
        id: list
        objectName: "snippetsList"
        ListReadingOrder { target: list.contentItem }
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight + topMargin + bottomMargin, 360)
        visible: count > 0
        clip: true
        // Room for the focus ring a row's delete button draws around itself.
        topMargin: 4
        bottomMargin: 4
        rightMargin: 4
        interactive: contentHeight + topMargin + bottomMargin > height
        boundsBehavior: Flickable.StopAtBounds
        model: root.model.snippets
        ScrollBar.vertical: ScrollBar { policy: list.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        Accessible.role: Accessible.List
        Accessible.name: "Snippets"
        Accessible.description: rows.position
        // One stop of the Tab order: the arrows go through the rows, as in every list.
        currentIndex: -1
        highlightFollowsCurrentItem: false
        keyNavigationEnabled: false
        Keys.onPressed: event => rows.keyPressed(event)
        ListRows { id: rows; list: list }
        FocusFollower { flickable: list }

        delegate: RowLayout {
            required property int index
            required property string trigger
            required property string preview
            required property string hitsText
            required property string deleteName

            width: ListView.view.width - ListView.view.rightMargin
            spacing: 8

            ColumnLayout {
                Layout.topMargin: 2
                Layout.bottomMargin: 2
                Layout.fillWidth: true
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    text: OutsideText.line(trigger)
                    font: WarmFont.font(12, Font.DemiBold)
                    color: HomeColors.textPrimary
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    text: OutsideText.line(preview)
                    font: WarmFont.font(11, Font.Normal)
                    color: HomeColors.textSecondary
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
            Text {
                visible: hitsText !== ""
                textFormat: Text.PlainText
                text: hitsText
                font: WarmFont.font(9, Font.Normal)
                color: HomeColors.textTertiary
                Layout.alignment: Qt.AlignTop
            }
            DeleteButton {
                Layout.alignment: Qt.AlignTop
                activeFocusOnTab: rows.isStop(index) || activeFocus
                accessibleName: deleteName
                onClicked: root.deleteSnippet(index)
            }
        }
    }

    HomeDivider {}

    WarmTextField {
        id: triggerField
        objectName: "snippetTrigger"
        Layout.fillWidth: true
        placeholderText: "when I say… (e.g. signature block)"
        text: root.model.newTrigger
        maximumLength: OutsideText.lineChars
        onTextEdited: root.model.newTrigger = text
        Accessible.name: "Snippet trigger"
    }

    VocabularyTextEditor {
        objectName: "snippetBody"
        accessibleName: "Snippet text"
        fill: HomeColors.bgCard
        text: root.model.newBody
        onEdited: (text) => { if (text !== root.model.newBody) root.model.newBody = text }
    }

    Text {
        objectName: "snippetWarning"
        visible: root.model.triggerIsCommonWord
        text: "Heads up: a common word like this may fire during normal dictation."
        font: WarmFont.font(10, Font.Normal)
        color: HomeColors.textSecondary
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: visible ? text : ""
    }

    Text {
        objectName: "snippetError"
        // Off the accessibility bus while it says nothing, and on it before it shows, so that
        // screen readers hear the alert appear.
        Accessible.ignored: root.model.errorText === ""
        visible: !Accessible.ignored
        textFormat: Text.PlainText
        text: root.model.errorText
        font: WarmFont.font(10, Font.Normal)
        color: "#D7372F"  // the desktop's usual error red; the palette has none
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    RowLayout {
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        WarmSmallButton {
            objectName: "addSnippet"
            text: "Add snippet"
            enabled: root.model.canAdd
            // As with the rules: after an add the focus goes back to the trigger field.
            onClicked: {
                root.model.addSnippet()
                if (!enabled)
                    triggerField.forceActiveFocus(Qt.OtherFocusReason)
            }
        }
    }
}
