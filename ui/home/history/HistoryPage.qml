import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The History page: title and count, the search field, the filter tabs and the "Save history"
// switch, and the list card (the rows under day headings, or an empty state). `page` holds the
// state and the rules; this file only binds.
Item {
    id: root

    required property HomeWindowViewModel host
    required property HistoryViewModel page

    Component.onCompleted: root.page.load()

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 30
        anchors.rightMargin: 30
        anchors.topMargin: 26
        anchors.bottomMargin: 24
        spacing: 0

        // Header row.
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            ColumnLayout {
                spacing: 2
                Text {
                    text: "History"
                    font: WarmFont.font(22, Font.Bold, -0.5)
                    color: WarmPalette.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "countLine"
                    textFormat: Text.PlainText
                    text: root.page.countText
                    font: WarmFont.font(12, Font.Medium)
                    color: WarmPalette.inkSoft
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                Layout.preferredWidth: 240
                Layout.preferredHeight: 32
                radius: 8
                color: WarmPalette.card
                border.width: 1
                border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.08)
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 7
                    SymbolIcon {
                        name: "magnifyingglass"
                        size: 12
                        color: WarmPalette.inkFaint
                    }
                    TextField {
                        id: search
                        objectName: "search"
                        Layout.fillWidth: true
                        background: null
                        padding: 0
                        placeholderText: "Search everything you said"
                        placeholderTextColor: WarmPalette.inkFaint
                        font: WarmFont.font(12.5, Font.Medium)
                        color: WarmPalette.ink
                        text: root.page.query
                        maximumLength: OutsideText.fieldChars
                        onTextEdited: root.page.query = text
                        Accessible.name: "Search everything you said"
                    }
                }
            }
        }

        // Filter row.
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 14
            SegmentedTabs {
                objectName: "filterTabs"
                Accessible.name: "Show"
                options: [0, 1, 2]
                titles: root.page.filterTitles
                selection: root.page.filter
                onActivated: option => root.page.filter = option
            }
            Item { Layout.fillWidth: true }
            Text {
                text: "Save history"
                font: WarmFont.font(12, Font.DemiBold)
                color: WarmPalette.inkSoft
                Accessible.ignored: true
            }
            // The settings rows' switch (SettingRow), without the row: its label is beside it.
            Item {
                id: saveHistory
                objectName: "saveHistory"
                readonly property bool checked: root.page.historyEnabled
                function activate() { root.page.historyEnabled = !checked }

                implicitWidth: 32
                implicitHeight: 18
                activeFocusOnTab: true
                Accessible.role: Accessible.CheckBox
                Accessible.name: "Save history"
                Accessible.focusable: true
                Accessible.checkable: true
                Accessible.checked: checked
                Accessible.onPressAction: activate()
                Accessible.onToggleAction: activate()
                Keys.onPressed: event => {
                    if (!event.isAutoRepeat && switchRing.activates(event.key)) {
                        event.accepted = true
                        activate()
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: saveHistory.checked ? HomeColors.accent : "#D8D4CD"
                    Behavior on color { ColorAnimation { duration: 120 } }
                    Rectangle {
                        width: 14
                        height: 14
                        radius: 7
                        y: 2
                        x: saveHistory.checked ? parent.width - width - 2 : 2
                        color: "white"
                        Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }
                    }
                }
                FocusRing { id: switchRing; target: saveHistory; radius: 12 }
                PointingHandCursor {}
                TapHandler {
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    onTapped: saveHistory.activate()
                }
            }
        }

        Text {
            objectName: "historySaveError"
            Layout.alignment: Qt.AlignRight
            // Off the accessibility bus while it says nothing, and on it before it shows, so
            // that screen readers hear the alert appear.
            Accessible.ignored: root.page.saveError === ""
            visible: !Accessible.ignored
            textFormat: Text.PlainText
            text: root.page.saveError
            font: WarmFont.font(10, Font.Normal)
            color: "#D7372F"  // as the Dictionary page's errors
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        // The list card.
        Item {
            objectName: "listCard"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 14

            CardModifier {
                anchors.fill: parent
                padding: 0
            }

            ColumnLayout {
                objectName: "emptyState"
                anchors.centerIn: parent
                spacing: 8
                visible: root.page.content !== HistoryViewModel.List && root.page.content !== HistoryViewModel.Loading
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: root.page.emptySymbol
                    size: 24
                    font.weight: Font.Light
                    color: WarmPalette.inkFaint
                }
                Text {
                    objectName: "emptyTitle"
                    Layout.alignment: Qt.AlignHCenter
                    textFormat: Text.PlainText
                    text: root.page.emptyTitle
                    font: WarmFont.font(15, Font.Bold)
                    color: WarmPalette.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "emptyMessage"
                    Layout.alignment: Qt.AlignHCenter
                    textFormat: Text.PlainText
                    text: root.page.emptyMessage
                    font: WarmFont.font(12.5, Font.Medium)
                    color: WarmPalette.inkSoft
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            ListView {
                id: list
                objectName: "list"
                ListReadingOrder { target: list.contentItem }
                anchors.fill: parent
                anchors.margins: 8
                clip: true
                visible: root.page.content === HistoryViewModel.List
                model: root.page.entries
                reuseItems: true
                // A screen of rows made ahead on each side, between frames: a flick's first frame
                // then finds the rows it shows made, not made in its own time.
                cacheBuffer: 600
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                Accessible.role: Accessible.List
                Accessible.name: "History"
                Accessible.description: rows.position
                // One stop of the Tab order: the arrows go through the rows, as in every list.
                currentIndex: -1
                highlightFollowsCurrentItem: false
                keyNavigationEnabled: false
                Keys.onPressed: event => rows.keyPressed(event)
                ListRows { id: rows; list: list }
                FocusFollower { flickable: list }
                // New rows of a search or a filter are read from their top.
                Connections {
                    target: root.page.entries
                    function onRowsChosen() { list.positionViewAtBeginning() }
                }

                // The day's heading is drawn by the first row of its day, above the row: so it
                // comes before that row on the accessibility bus too (a view's section items are
                // made after the row they head and come after it there).
                delegate: Column {
                    id: entry
                    required property int index
                    required property var model
                    width: ListView.view.width
                    // A row waiting in the reuse pool keeps its last dictation where it was: it
                    // must neither be heard by a screen reader nor reached with Tab.
                    property bool pooled: false
                    ListView.onPooled: pooled = true
                    ListView.onReused: pooled = false
                    visible: !pooled

                    Text {
                        objectName: "dayHeading"
                        visible: entry.model.sectionStart
                        width: parent.width
                        leftPadding: 10
                        rightPadding: 10
                        topPadding: 12
                        bottomPadding: 4
                        textFormat: Text.PlainText
                        text: visible ? entry.model.section : ""
                        font: WarmFont.font(11.5, Font.Bold)
                        color: WarmPalette.inkFaint
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                        Accessible.ignored: !visible
                    }

                    HistoryRow {
                        objectName: "historyRow" + entry.index
                        width: parent.width
                        timeText: entry.model.timeText
                        text: entry.model.text
                        figures: entry.model.figures
                        expanded: entry.model.expanded
                        copied: entry.model.copied
                        heard: !entry.pooled
                        tabStop: rows.isStop(entry.index)
                        onToggleExpanded: root.page.toggleExpanded(entry.index)
                        onCopy: root.page.copy(entry.index)
                    }
                }
            }
        }
    }
}
