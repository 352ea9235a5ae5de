import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The settings page: the heading ("Settings" with the section tabs, or the fixed section's
// title and subtitle), the cards of the shown section 14 apart in one scrolling column, and
// the toast floating 16 above the bottom. The cards come from the card table
// (SettingsCards.h) and receive this page's model as `host`.
Item {
    id: root

    required property HomeWindowViewModel host
    required property SettingsTab page

    WarmScrollView {
        id: scroll
        objectName: "settingsScroll"
        anchors.fill: parent
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        ColumnLayout {
            id: column
            x: 30
            width: scroll.availableWidth - 60
            spacing: 14

            Item { Layout.preferredHeight: 26 - column.spacing }

            Text {
                objectName: "settingsHeading"
                textFormat: Text.PlainText
                text: root.page.heading
                font: WarmFont.font(22, Font.Bold, -0.5)
                color: HomeColors.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "settingsSubtitle"
                visible: root.page.hasFixedSection
                Layout.topMargin: 3 - column.spacing
                textFormat: Text.PlainText
                text: root.page.subtitle
                font: WarmFont.font(12, Font.Medium)
                color: HomeColors.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
            }
            SegmentedTabs {
                objectName: "sectionTabs"
                visible: !root.page.hasFixedSection
                Accessible.name: "Sections"
                options: root.page.sectionOptions
                titles: root.page.sectionTitles
                selection: root.page.section
                onActivated: option => root.page.section = option
            }

            Repeater {
                model: root.page.cards

                PageHost {
                    required property url source
                    required property QtObject card

                    Layout.fillWidth: true
                    Component.onCompleted: load(source, root.page, card)
                }
            }

            Item { Layout.preferredHeight: 8 + 24 - column.spacing }
        }
    }

    // Tab walks the cards below the fold: the page scrolls to the focused control.
    FocusFollower { flickable: scroll.contentItem }

    SettingsToast {
        objectName: "toast"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        message: root.page.toastMessage
        shown: root.page.showToast
    }
}
