import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The "Profession & mode" card's content: the profession picker with its summary and, once a
// profession other than "Other" is chosen, the mode row and the "Edit profile details" button,
// which opens the profile editor.
CardModifier {
    id: root

    required property SettingsTab host
    required property ProfessionCardViewModel page
    readonly property ProfessionCardViewModel model: page

    SectionHeader { title: "Profession & mode" }

    RowLayout {
        Layout.fillWidth: true
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text {
                text: "Profession"
                font: WarmFont.font(13, Font.DemiBold)
                color: HomeColors.textPrimary
            }
            Text {
                objectName: "professionSummary"
                visible: text !== ""
                textFormat: Text.PlainText
                text: root.model.summary
                font: WarmFont.font(11, Font.Normal)
                color: HomeColors.textSecondary
                maximumLineCount: 2
                elide: Text.ElideRight
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        WarmPicker {
            objectName: "professionPicker"
            Layout.preferredWidth: 170
            Layout.alignment: Qt.AlignVCenter
            model: root.model.professionLabels
            currentIndex: root.model.professionIndex
            accessibleName: "Profession"
            onActivated: index => {
                currentIndex = Qt.binding(() => root.model.professionIndex)
                root.model.selectProfession(index)
            }
        }
    }

    HomeDivider { visible: root.model.showsModeRow }

    RowLayout {
        visible: root.model.showsModeRow
        Layout.fillWidth: true
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text {
                text: "Mode"
                font: WarmFont.font(13, Font.DemiBold)
                color: HomeColors.textPrimary
            }
            Text {
                objectName: "modeExplanation"
                textFormat: Text.PlainText
                text: root.model.modeExplanation
                font: WarmFont.font(11, Font.Normal)
                color: HomeColors.textSecondary
                maximumLineCount: 2
                elide: Text.ElideRight
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        SegmentedTabs {
            objectName: "modePicker"
            // Never narrower than its two segments, which would push "Personal" past the track.
            Layout.preferredWidth: Math.max(170, implicitWidth)
            options: [0, 1]
            titles: ["Professional", "Personal"]
            selection: root.model.modeIndex
            Accessible.name: "Mode"
            onActivated: (option) => root.model.selectMode(option)
        }
    }

    HomeDivider { visible: root.model.showsModeRow }

    AbstractButton {
        id: editButton
        objectName: "editProfile"
        visible: root.model.showsModeRow
        Layout.fillWidth: true
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: "Edit profile details"
        Accessible.description: root.model.detailsLine
        onClicked: root.model.openProfileEditor()
        Keys.onReturnPressed: clicked()
        contentItem: RowLayout {
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text {
                    text: "Edit profile details"
                    font: WarmFont.font(13, Font.DemiBold)
                    color: HomeColors.accent
                }
                Text {
                    objectName: "profileDetails"
                    textFormat: Text.PlainText
                    text: root.model.detailsLine
                    font: WarmFont.font(11, Font.Normal)
                    color: HomeColors.textSecondary
                    wrapMode: Text.Wrap
                    maximumLineCount: root.model.detailsIsHint ? 100 : 2
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
            SymbolIcon { name: "chevron.right"; size: 11; color: HomeColors.textTertiary }
        }
        background: Item {}
        FocusRing { target: editButton }
        PointingHandCursor {}
    }

    Loader {
        visible: false
        active: root.model.editor !== null
        sourceComponent: ProfileEditor {
            model: root.model.editor
            onDismissed: root.model.closeProfileEditor()
        }
    }
}
