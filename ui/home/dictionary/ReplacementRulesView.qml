import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// "Always write it your way": one row per rule (spoken form → written word) and the form that
// adds one: "Add", or Return in the form's last field, as a form does. A very long list scrolls
// inside its own frame so that the page stays quick to open. The list is one stop of the Tab
// order, however many rules it holds, as every list (ListRows): Tab reaches one row's delete
// button, the arrows move to the rows above and below, and the next Tab goes on to the form. A
// rule deleted from the keyboard hands the focus to the row that takes its place, or to the
// form when none is left.
ColumnLayout {
    id: root

    required property ReplacementRulesViewModel model

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        Text {
            text: "Always write it your way"
            font: WarmFont.font(12, Font.DemiBold)
            color: HomeColors.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "rulesTotal"
            visible: text !== ""
            textFormat: Text.PlainText
            text: root.model.fixedText
            font: WarmFont.font(10, Font.Normal)
            color: HomeColors.textTertiary
        }
    }

    Text {
        text: "When dictation hears the left side, it writes the right side — exact casing included. Learned automatically when you say “no, I meant…”, or add your own."
        font: WarmFont.font(11, Font.Normal)
        color: HomeColors.textSecondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    function deleteRule(index) {
        const fromKeyboard = rules.activeFocus
        root.model.deleteRule(index)
        if (fromKeyboard)
            Qt.callLater(focusRow, index)
    }
    function focusRow(index) {
        if (rules.count === 0)
            variantField.forceActiveFocus(Qt.TabFocusReason)
        else
            ruleRows.moveTo(index)
    }
    function addRule() {
        root.model.addRule()
        // The added rule empties the form and disables the button: the focus goes back to
        // the first field, ready for the next rule, instead of falling to the page.
        if (!addButton.enabled)
            variantField.forceActiveFocus(Qt.OtherFocusReason)
    }

    ListView {
        id: rules
        objectName: "rulesList"
        ListReadingOrder { target: rules.contentItem }
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight + topMargin + bottomMargin, 320)
        visible: count > 0
        clip: true
        // Room for the focus ring a row's delete button draws around itself.
        topMargin: 4
        bottomMargin: 4
        rightMargin: 4
        interactive: contentHeight + topMargin + bottomMargin > height
        spacing: 8
        boundsBehavior: Flickable.StopAtBounds
        model: root.model.rules
        ScrollBar.vertical: ScrollBar { policy: rules.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        Accessible.role: Accessible.List
        Accessible.name: "Replacement rules"
        Accessible.description: ruleRows.position
        // Up and Down move between the rows also while the list is too short to scroll.
        currentIndex: -1
        highlightFollowsCurrentItem: false
        keyNavigationEnabled: false
        Keys.onPressed: event => ruleRows.keyPressed(event)
        ListRows { id: ruleRows; list: rules }
        FocusFollower { flickable: rules }

        delegate: RowLayout {
            id: rule

            required property int index
            required property string variant
            required property string word
            required property bool learned
            required property string deleteName

            width: ListView.view.width - ListView.view.rightMargin
            spacing: 8

            // Each side on one line, cut at the end where the row is too narrow for both: the
            // badge and the delete button keep their places at the row's end. A side is given
            // its whole width rounded up (a layout rounds a fractional width down, which cut a
            // text that fits by its last letters). Where both do not fit, a side that needs no
            // more than half of their room is drawn whole and the other takes the rest (a long
            // address never squeezes a short spoken form); two long sides share it evenly. The
            // whole rule of a row cut so shows over it while the pointer rests on the row or
            // its delete button has the focus, as a screen reader hears it in the button's name.
            readonly property real sidesRoom: Math.max(0, width - arrow.implicitWidth - deleteButton.implicitWidth
                                                       - (badgeBox.visible ? badgeBox.implicitWidth + spacing : 0)
                                                       - 4 * spacing)
            readonly property real variantNeed: Math.ceil(variantText.implicitWidth) + 1
            readonly property real wordNeed: Math.ceil(wordText.implicitWidth) + 1
            readonly property bool bothFit: variantNeed + wordNeed <= sidesRoom
            readonly property real variantWidth: bothFit || variantNeed <= sidesRoom / 2 ? variantNeed
                                               : wordNeed <= sidesRoom / 2 ? sidesRoom - wordNeed : sidesRoom / 2
            readonly property real wordWidth: bothFit || wordNeed <= sidesRoom / 2 ? wordNeed
                                            : variantNeed <= sidesRoom / 2 ? sidesRoom - variantNeed : sidesRoom / 2
            HoverHandler { id: ruleHover }
            readonly property bool cut: variantText.truncated || wordText.truncated
            ToolTip.visible: cut && (ruleHover.hovered || deleteButton.activeFocus)
            ToolTip.text: variantText.text + " \u2192 " + wordText.text
            ToolTip.delay: 500

            Text {
                id: variantText
                objectName: "ruleVariantText"
                Layout.preferredWidth: rule.variantWidth
                Layout.maximumWidth: rule.variantWidth
                textFormat: Text.PlainText
                text: OutsideText.line(variant)
                font: WarmFont.font(12, Font.Normal)
                color: HomeColors.textSecondary
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            SymbolIcon { id: arrow; name: "arrow.right"; size: 9; color: HomeColors.textTertiary }
            Text {
                id: wordText
                objectName: "ruleWordText"
                Layout.preferredWidth: rule.wordWidth
                Layout.maximumWidth: rule.wordWidth
                textFormat: Text.PlainText
                text: OutsideText.line(word)
                font: WarmFont.font(12, Font.DemiBold)
                color: HomeColors.textPrimary
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Rectangle {
                id: badgeBox
                visible: learned
                implicitWidth: badge.implicitWidth + 10
                implicitHeight: badge.implicitHeight + 2
                radius: height / 2
                color: Qt.rgba(HomeColors.textSecondary.r, HomeColors.textSecondary.g, HomeColors.textSecondary.b, 0.12)
                Text {
                    id: badge
                    anchors.centerIn: parent
                    text: "learned"
                    font: WarmFont.font(9, Font.Normal)
                    color: HomeColors.textTertiary
                }
            }
            Item { Layout.fillWidth: true }
            DeleteButton {
                id: deleteButton
                accessibleName: deleteName
                activeFocusOnTab: ruleRows.isStop(rule.index) || activeFocus
                onClicked: root.deleteRule(index)
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        WarmTextField {
            id: variantField
            objectName: "ruleVariant"
            Layout.fillWidth: true
            placeholderText: "when I say…"
            font: WarmFont.font(12, Font.Normal)
            text: root.model.newVariant
            maximumLength: OutsideText.lineChars
            onTextEdited: root.model.newVariant = text
            Accessible.name: "When I say"
        }
        SymbolIcon { name: "arrow.right"; size: 9; color: HomeColors.textTertiary }
        WarmTextField {
            objectName: "ruleWord"
            Layout.fillWidth: true
            placeholderText: "write…"
            font: WarmFont.font(12, Font.Normal)
            text: root.model.newWord
            maximumLength: OutsideText.lineChars
            onTextEdited: root.model.newWord = text
            onAccepted: if (addButton.enabled) root.addRule()
            Accessible.name: "Write"
        }
        WarmSmallButton {
            id: addButton
            objectName: "addRule"
            text: "Add"
            enabled: root.model.canAdd
            onClicked: root.addRule()
        }
    }

    Text {
        objectName: "ruleError"
        // Off the accessibility bus while it says nothing, and on it before it shows, so that
        // screen readers hear the alert appear.
        Accessible.ignored: root.model.errorText === ""
        visible: !Accessible.ignored
        textFormat: Text.PlainText
        text: root.model.errorText
        font: WarmFont.font(10, Font.Normal)
        color: "#D7372F"  // as the snippets' error
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
