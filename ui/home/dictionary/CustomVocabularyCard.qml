import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The custom vocabulary card's content: the user's words, the replacement rules and, when the
// profession brought any, the auto-learned words. Both editors commit when editing ends.
CardModifier {
    id: root

    required property SettingsTab host
    required property CustomVocabularyCardViewModel page
    readonly property CustomVocabularyCardViewModel model: page

    SectionHeader { title: "Custom vocabulary" }

    Text {
        text: "Names, jargon, and terms Orvella should recognize"
        font: WarmFont.font(11, Font.Normal)
        color: HomeColors.textSecondary
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    VocabularyTextEditor {
        objectName: "customVocabulary"
        accessibleName: "Custom vocabulary"
        text: root.model.customText
        onEdited: (text) => { if (text !== root.model.customText) root.model.customText = text }
        onEditingFinished: root.model.finishCustomEditing()
    }

    Text {
        objectName: "vocabularyError"
        // Off the accessibility bus while it says nothing, and on it before it shows, so that
        // screen readers hear the alert appear.
        Accessible.ignored: root.model.errorText === ""
        visible: !Accessible.ignored
        textFormat: Text.PlainText
        text: root.model.errorText
        font: WarmFont.font(10, Font.Normal)
        color: "#D7372F"  // as the rules' and the snippets' error
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    Text {
        textFormat: Text.PlainText
        text: root.model.hintText
        font: WarmFont.font(10, Font.Normal)
        color: HomeColors.textTertiary
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    HomeDivider {}

    ReplacementRulesView {
        model: root.model.rules
        Layout.fillWidth: true
    }

    HomeDivider { visible: root.model.showsLearned }

    RowLayout {
        visible: root.model.showsLearned
        Layout.fillWidth: true

        Text {
            text: "Auto-learned"
            font: WarmFont.font(12, Font.DemiBold)
            color: HomeColors.textPrimary
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "learnedCount"
            textFormat: Text.PlainText
            text: root.model.learnedCountText
            font: WarmFont.font(11, Font.Normal)
            color: HomeColors.textTertiary
        }
    }

    Text {
        visible: root.model.showsLearned
        text: "Terms Orvella learned from your dictations and profession. Edit or remove as needed."
        font: WarmFont.font(11, Font.Normal)
        color: HomeColors.textSecondary
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }

    VocabularyTextEditor {
        objectName: "professionVocabulary"
        visible: root.model.showsLearned
        accessibleName: "Auto-learned terms"
        text: root.model.professionText
        onEdited: (text) => { if (text !== root.model.professionText) root.model.professionText = text }
        onEditingFinished: root.model.finishProfessionEditing()
    }

    Text {
        objectName: "learnedError"
        // As the words' error above: on the accessibility bus only while it says something.
        Accessible.ignored: !root.model.showsLearned || root.model.learnedErrorText === ""
        visible: !Accessible.ignored
        textFormat: Text.PlainText
        text: root.model.learnedErrorText
        font: WarmFont.font(10, Font.Normal)
        color: "#D7372F"  // as the rules' and the snippets' error
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
