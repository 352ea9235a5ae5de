import QtQuick
import QtQuick.Controls
import Orvella.Design
import Orvella.Ui

// The meetings tab's home: a fixed header ("Meetings", "All meetings") over a scrolling
// column of the record card, the next calendar meeting, the recent meetings and the calendar
// hint. Every condition and text comes from the tab; `tab.refresh()` runs whenever the screen
// comes into view, since the calendar setting and the installed call applications are not
// observable.
Item {
    id: root

    required property MeetingTabViewModel host
    readonly property MeetingTabViewModel tab: host
    required property var page
    // The bindings read the tab through `?.`: a page dropped by its host goes before its screen
    // does, and the screen is only destroyed afterwards.

    readonly property color inkLine: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.06)

    Component.onCompleted: tab.refresh()

    // --- Header --------------------------------------------------------------------------------
    Item {
        id: header
        x: 30
        y: 26
        width: root.width - 60
        height: 30

        Text {
            objectName: "screenTitle"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: "Meetings"
            font: WarmFont.font(22, Font.Bold, -0.5)
            color: WarmPalette.ink
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        PressableStyle {
            objectName: "allMeetings"
            visible: (root.tab?.hasPastMeetings ?? false)
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: allRow.implicitWidth + 20
            height: 30
            Accessible.name: "All meetings"
            onClicked: root.tab.setShowMeetingHistory(true)
            Rectangle {
                width: parent.width
                height: parent.height
                radius: 8
                color: Qt.rgba(1, 1, 1, 0.8)
                border.width: 1
                border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.08)
                Row {
                    id: allRow
                    anchors.centerIn: parent
                    spacing: 5
                    SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "clock"; size: 11; font.weight: Font.DemiBold; color: WarmPalette.ink }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "All meetings"
                        font: WarmFont.font(12, Font.Bold)
                        color: WarmPalette.ink
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    // Tab moves through the whole column: the control it reaches scrolls into view.
    FocusFollower { flickable: scroll.contentItem }

    // --- Column --------------------------------------------------------------------------------
    WarmScrollView {
        id: scroll
        objectName: "idleScroll"
        anchors.fill: parent
        anchors.topMargin: header.y + header.height + 16
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Column {
            id: column
            x: 30
            width: scroll.availableWidth - 60
            spacing: 14
            bottomPadding: 24

            // 1. Record card
            Reveal {
                width: column.width
                height: recordSection.height
                delay: 0.06
                distance: 12
                Item {
                    id: recordSection
                    width: column.width
                    height: recordCard.implicitHeight + 56

                    MeetingGlow {
                        y: 6
                        width: parent.width
                        height: parent.height
                        glowRadius: 8
                        cornerRadius: 18 + glowRadius
                        color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.06)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 18
                        color: Qt.rgba(1, 1, 1, 0.92)
                        border.width: 1
                        border.color: root.inkLine
                        Behavior on height { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.smooth } }
                    }
                    RecordCard {
                        id: recordCard
                        tab: root.tab
                        x: 24
                        y: 28
                        width: parent.width - 48
                    }
                }
            }

            // 2. Upcoming calendar meeting
            Rectangle {
                objectName: "upcomingSection"
                visible: (root.tab?.showUpcoming ?? false)
                width: column.width
                height: 44
                radius: 12
                color: Qt.rgba(1, 1, 1, 0.75)
                border.width: 1
                border.color: root.inkLine

                Row {
                    x: 14
                    width: parent.width - 28
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    readonly property color tint: (root.tab?.upcomingInProgress ?? false) ? WarmPalette.greenDeep : WarmPalette.inkSoft
                    // Read as one line: "Up next: Budget review, 3:00 PM".
                    Accessible.role: Accessible.StaticText
                    Accessible.name: (root.tab?.upcomingLabel ?? "") + ": " + OutsideText.line(root.tab?.upcomingTitle ?? "")
                                     + ((root.tab?.upcomingTime ?? "") !== "" ? ", " + root.tab.upcomingTime : "")
                    SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "calendar"; size: 12; font.weight: Font.DemiBold; color: parent.tint }
                    Text {
                        objectName: "upcomingLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: (root.tab?.upcomingLabel ?? "")
                        font: WarmFont.font(12, Font.Bold)
                        color: parent.tint
                    }
                    Text {
                        id: upcomingTitle
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, parent.width - x - upcomingTime.implicitWidth - upcomingRecord.width - 36)
                        text: OutsideText.line(root.tab?.upcomingTitle ?? "")
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                        font: WarmFont.font(13, Font.Bold)
                        color: WarmPalette.ink
                        // Cut, the whole title shows while the pointer rests on it or "Record"
                        // beside it has the focus.
                        HoverHandler { id: upcomingHover }
                        ToolTip.visible: truncated && (upcomingHover.hovered || upcomingRecord.activeFocus)
                        ToolTip.text: text
                        ToolTip.delay: 500
                    }
                    Text {
                        id: upcomingTime
                        objectName: "upcomingTime"
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: (root.tab?.upcomingTime ?? "")
                        font: WarmFont.font(12, Font.Medium)
                        color: WarmPalette.inkSoft
                    }
                }
                WarmTextButton {
                    id: upcomingRecord
                    objectName: "recordUpcoming"
                    visible: (root.tab?.upcomingInProgress ?? false)
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Record"
                    font: WarmFont.font(12, Font.Bold)
                    color: WarmPalette.accentAlt
                    horizontalPadding: 4
                    verticalPadding: 3
                    minimumHeight: 22
                    onClicked: root.tab.recordUpcoming()
                }
            }

            // 3. Recent meetings
            Reveal {
                visible: (root.tab?.hasPastMeetings ?? false)
                width: column.width
                height: recentSection.height
                delay: 0.12
                distance: 12
                Rectangle {
                    id: recentSection
                    objectName: "recentSection"
                    width: column.width
                    height: recentColumn.implicitHeight + 20
                    radius: 14
                    color: Qt.rgba(1, 1, 1, 0.85)
                    border.width: 1
                    border.color: root.inkLine

                    Column {
                        id: recentColumn
                        x: 10
                        y: 10
                        width: parent.width - 20
                        spacing: 4
                        Item {
                            width: parent.width
                            height: viewAll.height + 4
                            Text {
                                x: 8
                                anchors.verticalCenter: viewAll.verticalCenter
                                text: "Recent"
                                font: WarmFont.font(14, Font.Bold)
                                color: WarmPalette.ink
                                Accessible.role: Accessible.Heading
                                Accessible.name: text
                            }
                            WarmTextButton {
                                id: viewAll
                                objectName: "viewAll"
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                title: "View all"
                                font: WarmFont.font(12, Font.Bold)
                                color: WarmPalette.accentAlt
                                horizontalPadding: 4
                                verticalPadding: 3
                                minimumHeight: 22
                                onClicked: root.tab.setShowMeetingHistory(true)
                            }
                        }
                        Repeater {
                            model: (root.tab?.recentMeetings ?? null)
                            delegate: MeetingListRow {
                                required property var model
                                objectName: "recentRow"
                                width: recentColumn.width
                                title: model.title
                                meta: model.meta
                                tileSymbol: model.tileSymbol
                                accessibleName: model.accessibleName
                                onClicked: root.tab.openMeeting(model.meetingId)
                            }
                        }
                    }
                }
            }

            // 4. Calendar hint
            Row {
                objectName: "calendarHint"
                visible: (root.tab?.showCalendarHint ?? false)
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 4
                spacing: 6
                SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "calendar"; size: 11; font.weight: Font.DemiBold; color: WarmPalette.inkSoft }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Show your calendar meetings here"
                    font: WarmFont.font(12, Font.Medium)
                    color: WarmPalette.inkSoft
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                WarmTextButton {
                    id: turnOn
                    objectName: "turnOn"
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: !(root.tab?.calendarHintEnabled ?? false)
                    title: (root.tab?.calendarHintEnabled ?? false) ? "Turned on" : "Turn on"
                    color: (root.tab?.calendarHintEnabled ?? false) ? WarmPalette.inkFaint : WarmPalette.accentAlt
                    font: WarmFont.font(12, Font.Bold)
                    horizontalPadding: 4
                    verticalPadding: 3
                    minimumHeight: 22
                    // "Turned on" takes no focus and the line goes once the setting is saved:
                    // the focus a key press had here goes back to the control before it, where
                    // the keyboard and a screen reader go on.
                    onClicked: {
                        const before = turnOn.activeFocus ? turnOn.nextItemInFocusChain(false) : null
                        root.tab.enableCalendarDetection()
                        if (before && before !== turnOn)
                            before.forceActiveFocus(Qt.BacktabFocusReason)
                    }
                }
            }
            // 4. The same place, detection on: no calendar found (the watcher looks on, and the
            // line goes once one is found).
            Row {
                objectName: "noCalendar"
                visible: (root.tab?.showNoCalendar ?? false)
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 4
                spacing: 6
                SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "calendar"; size: 11; font.weight: Font.DemiBold; color: WarmPalette.inkSoft }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, column.width - 17)
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: (root.tab?.noCalendarText ?? "")
                    font: WarmFont.font(12, Font.Medium)
                    color: WarmPalette.inkSoft
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Text {
                objectName: "calendarError"
                anchors.horizontalCenter: parent.horizontalCenter
                // Off the accessibility bus while it says nothing, and on it before it shows, so
                // that screen readers hear the alert appear.
                Accessible.ignored: (root.tab?.calendarError ?? "") === ""
                visible: !Accessible.ignored
                textFormat: Text.PlainText
                text: (root.tab?.calendarError ?? "")
                font: WarmFont.font(11, Font.Normal)
                color: "#D7372F"  // as the Dictionary page's errors
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
    }
}
