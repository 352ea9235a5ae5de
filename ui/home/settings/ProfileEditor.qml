import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Orvella.Design
import Orvella.Ui

// The profile editor: a modal sheet, 420 x 480, over the main window. Chips toggle; "Done"
// stores the selections; Escape (or closing in any other way) stores nothing. A Dialog only so
// that screen readers hear a dialog named by its title; the title is not drawn (no header).
Dialog {
    id: sheet

    required property ProfileEditorViewModel model
    signal dismissed()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 420
    height: 480
    padding: 0
    modal: true
    focus: true
    visible: true
    closePolicy: Popup.CloseOnEscape
    title: "Edit profile"
    header: null
    footer: null
    // The keyboard comes with the sheet: on its first control, so that Tab, Return and Escape
    // are the sheet's wherever the focus was (a window that becomes active with no control
    // focused gives the focus to its sidebar).
    onOpened: done.forceActiveFocus()
    onClosed: sheet.dismissed()

    background: Rectangle { color: Qt.rgba(1.0, 0.94, 0.9, 1) }

    Connections {
        target: sheet.model
        function onCloseRequested() { sheet.close() }
    }

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 16
            Layout.bottomMargin: 12
            Text {
                text: "Edit profile"
                font: WarmFont.font(18, Font.Bold)
                color: HomeColors.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                id: done
                objectName: "profileDone"
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.Button
                Accessible.name: "Done"
                onClicked: sheet.model.done()
                Keys.onReturnPressed: clicked()
                contentItem: Text {
                    text: "Done"
                    font: WarmFont.font(13, Font.DemiBold)
                    color: HomeColors.accent
                }
                background: Item {}
                FocusRing { target: done }
                PointingHandCursor {}
            }
        }

        HomeDivider {}

        FocusFollower { flickable: scroller.contentItem }
        WarmScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOff

            ColumnLayout {
                width: scroller.availableWidth - 40
                x: 20
                y: 20
                spacing: 20

                ProfileChipSection {
                    visible: sheet.model.showsPracticeAreas
                    title: "Practice areas"
                    chips: sheet.model.practiceAreas
                    editor: sheet.model
                }
                ProfileChipSection {
                    visible: sheet.model.showsSpecialties
                    title: sheet.model.specialtyTitle
                    chips: sheet.model.specialties
                    editor: sheet.model
                }
                ProfileChipSection {
                    title: "What do you dictate?"
                    chips: sheet.model.dictationTypes
                    editor: sheet.model
                }
                Item { implicitHeight: 20 }
            }
        }
    }
}
