import QtQuick
import QtQuick.Controls
import Orvella.Design
import Orvella.Ui

// All saved meetings with the search: back, the title and count, the search field, and the
// list (or "No meetings yet" / "No matches") in a white panel. The page (MeetingHistoryViewModel)
// holds the query and the rows; a row opens the meeting.
Item {
    id: root

    required property MeetingTabViewModel host
    readonly property MeetingTabViewModel tab: host
    required property MeetingHistoryViewModel page
    // The bindings read the page through `?.`: a page dropped by its host goes before its
    // screen does, and the screen is only destroyed afterwards.

    Column {
        id: top
        x: 30
        y: 22
        width: root.width - 60
        spacing: 0

        MeetingsBackLabel {
            objectName: "historyBack"
            onClicked: root.page.back()
        }
        Item { width: 1; height: 8 }
        Item {
            width: parent.width
            height: Math.max(titles.implicitHeight, 32)
            Column {
                id: titles
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "screenTitle"
                    text: "All meetings"
                    font: WarmFont.font(22, Font.Bold, -0.5)
                    color: WarmPalette.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "historyCount"
                    textFormat: Text.PlainText
                    text: (root.page?.countText ?? "")
                    font: WarmFont.font(12, Font.Medium)
                    color: WarmPalette.inkSoft
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Rectangle {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 240
                height: 32
                radius: 8
                color: WarmPalette.card
                border.width: 1
                border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.08)
                SymbolIcon {
                    id: glass
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    name: "magnifyingglass"
                    size: 12
                    font.weight: Font.DemiBold
                    color: WarmPalette.inkFaint
                }
                TextField {
                    id: search
                    objectName: "searchField"
                    anchors.left: glass.right
                    anchors.leftMargin: 7
                    anchors.right: clear.visible ? clear.left : parent.right
                    anchors.rightMargin: clear.visible ? 4 : 10
                    anchors.verticalCenter: parent.verticalCenter
                    focus: true
                    placeholderText: "Search meetings"
                    text: (root.page?.searchQuery ?? "")
                    maximumLength: OutsideText.fieldChars
                    onTextEdited: root.page.searchQuery = text
                    font: WarmFont.font(12.5, Font.Medium)
                    background: null
                    leftPadding: 0
                    rightPadding: 0
                    Accessible.name: "Search meetings"
                }
                Item {
                    id: clear
                    objectName: "clearSearch"
                    visible: (root.page?.showClear ?? false)
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "xmark.circle.fill"
                        size: 11
                        color: WarmPalette.inkFaint
                    }
                    PointingHandCursor {}
                    TapHandler { onTapped: root.page.clearSearch() }
                    activeFocusOnTab: true
                    Keys.onPressed: event => {
                        if (!event.isAutoRepeat && clearFocus.activates(event.key)) {
                            event.accepted = true
                            root.page.clearSearch()
                        }
                    }
                    FocusRing { id: clearFocus; target: clear; radius: 9 }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Clear search"
                    Accessible.focusable: true
                    Accessible.onPressAction: root.page.clearSearch()
                }
            }
        }
    }

    Rectangle {
        id: panel
        objectName: "historyPanel"
        x: 30
        anchors.top: top.bottom
        anchors.topMargin: 14
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: root.width - 60
        radius: 12
        color: WarmPalette.card
        border.width: 1
        border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.07)
        clip: true

        Column {
            objectName: "historyEmpty"
            visible: (root.page?.state ?? "") !== "list"
            anchors.centerIn: parent
            spacing: 8
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: (root.page?.state ?? "") === "empty" ? "calendar" : "magnifyingglass"
                size: 24
                font.weight: Font.Light
                color: WarmPalette.inkFaint
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: (root.page?.state ?? "") === "empty" ? "No meetings yet" : "No matches"
                font: WarmFont.font(15, Font.Bold)
                color: WarmPalette.ink
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: (root.page?.state ?? "") === "empty" ? "Your meeting transcripts will show up here." : "Try a different word."
                font: WarmFont.font(12.5, Font.Medium)
                color: WarmPalette.inkSoft
            }
        }

        ListView {
            id: list
            objectName: "historyList"
            visible: (root.page?.state ?? "") === "list"
            anchors.fill: parent
            anchors.margins: 8
            clip: true
            model: (root.page?.results ?? null)
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            Accessible.role: Accessible.List
            Accessible.name: "Saved meetings"
            Accessible.description: rows.position
            // Screen readers go through the rows as the screen shows them.
            ListReadingOrder { target: list.contentItem }
            // One stop of the Tab order: the arrows go through the rows, as in every list.
            currentIndex: -1
            highlightFollowsCurrentItem: false
            keyNavigationEnabled: false
            Keys.onPressed: event => rows.keyPressed(event)
            ListRows { id: rows; list: list }
            FocusFollower { flickable: list }
            delegate: MeetingListRow {
                id: row
                required property int index
                required property var model
                activeFocusOnTab: rows.isStop(index) || activeFocus
                // A row waiting in the reuse pool keeps its last meeting: it must not be heard
                // by a screen reader nor reached with Tab.
                property bool pooled: false
                ListView.onPooled: pooled = true
                ListView.onReused: pooled = false
                visible: !pooled
                Accessible.ignored: pooled
                objectName: "historyRow"
                width: list.width
                title: model.title
                meta: model.meta
                tileSymbol: model.tileSymbol
                snippet: model.snippet
                accessibleName: model.accessibleName
                onClicked: root.page.openMeeting(model.meetingId)
            }
        }
    }
}
