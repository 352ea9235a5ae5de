import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The legal glossary card's content (a lawyer's Dictionary page only): imports terms from a
// .txt, .csv or .json file into the vocabulary.
CardModifier {
    id: root

    required property SettingsTab host
    required property GlossaryCardViewModel page

    SectionHeader { title: "Legal glossary" }

    Text {
        text: "Import a list of terms from a file (.txt, .csv, or .json)"
        font: WarmFont.font(11, Font.Normal)
        color: HomeColors.textSecondary
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }

    AbstractButton {
        id: importButton
        objectName: "importGlossary"
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: "Import glossary"
        onClicked: root.page.importGlossary()
        Keys.onReturnPressed: clicked()
        contentItem: RowLayout {
            SymbolIcon { name: "doc.badge.plus"; size: 12; color: Qt.rgba(0.16, 0.20, 0.52, 1) }
            Text {
                text: "Import glossary"
                font: WarmFont.font(12, Font.DemiBold)
                color: Qt.rgba(0.16, 0.20, 0.52, 1)
            }
        }
        background: Item {}
        FocusRing { target: importButton }
        PointingHandCursor {}
    }
}
