import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// A titled grid of chips in the profile editor: as many columns of at least 110 as fit, 8 apart.
// Each chip is a toggle button that screen readers announce with its checked state.
ColumnLayout {
    id: section

    property string title
    property ProfileChipListModel chips
    property ProfileEditorViewModel editor

    Layout.fillWidth: true
    spacing: 8

    Text {
        textFormat: Text.PlainText
        text: section.title
        font: WarmFont.font(14, Font.DemiBold)
        color: HomeColors.textPrimary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    GridLayout {
        id: grid
        Layout.fillWidth: true
        columns: section.editor ? section.editor.columnsFor(width) : 1
        columnSpacing: 8
        rowSpacing: 8

        Repeater {
            model: section.chips
            delegate: AbstractButton {
                id: chip
                required property int index
                required property string title
                required property bool selected

                Layout.fillWidth: true
                Layout.fillHeight: true  // a row's chips share the height of a wrapped one
                Layout.preferredWidth: 110
                checkable: true
                checked: selected
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.Button
                Accessible.name: title
                Accessible.checkable: true
                Accessible.checked: selected
                onToggled: section.chips.toggle(index)
                Keys.onReturnPressed: { toggle(); toggled() }

                contentItem: Text {
                    text: chip.title
                    font: WarmFont.font(12, Font.Medium)
                    color: chip.selected ? "white" : HomeColors.textPrimary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    // A long title takes a second line rather than losing its end.
                    wrapMode: Text.Wrap
                    Accessible.ignored: true
                }
                leftPadding: 12
                rightPadding: 12
                topPadding: 7
                bottomPadding: 7
                background: Rectangle {
                    radius: 8
                    color: chip.selected ? HomeColors.accent : HomeColors.bgCard
                    border.width: 1
                    border.color: chip.selected ? HomeColors.accent : HomeColors.hairline
                }
                FocusRing { target: chip }
                PointingHandCursor {}
            }
        }
    }
}
