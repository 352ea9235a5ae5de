import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// "Always write it your way": one row per rule (spoken form → written word) and the form that
// adds one. Only the "Add" button adds (Return in a field does not). A very long list scrolls
// inside its own frame so that the page stays quick to open.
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
    }

    ListView {
        id: rules
        objectName: "rulesList"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 320)
        visible: count > 0
        clip: true
        interactive: contentHeight > height
        spacing: 8
        boundsBehavior: Flickable.StopAtBounds
        model: root.model.rules
        ScrollBar.vertical: ScrollBar { policy: rules.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        delegate: RowLayout {
            required property int index
            required property string variant
            required property string word
            required property bool learned
            required property string deleteName

            width: ListView.view.width
            spacing: 8

            Text {
                textFormat: Text.PlainText
                text: variant
                font: WarmFont.font(12, Font.Normal)
                color: HomeColors.textSecondary
            }
            SymbolIcon { name: "arrow.right"; size: 9; color: HomeColors.textTertiary }
            Text {
                textFormat: Text.PlainText
                text: word
                font: WarmFont.font(12, Font.DemiBold)
                color: HomeColors.textPrimary
            }
            Rectangle {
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
                accessibleName: deleteName
                onClicked: root.model.deleteRule(index)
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
            onTextEdited: root.model.newWord = text
            Accessible.name: "Write"
        }
        WarmSmallButton {
            objectName: "addRule"
            text: "Add"
            enabled: root.model.canAdd
            // The added rule empties the form and disables the button: the focus goes back to
            // the first field, ready for the next rule, instead of falling to the page.
            onClicked: {
                root.model.addRule()
                if (!enabled)
                    variantField.forceActiveFocus(Qt.OtherFocusReason)
            }
        }
    }

    Text {
        objectName: "ruleError"
        visible: root.model.errorText !== ""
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
