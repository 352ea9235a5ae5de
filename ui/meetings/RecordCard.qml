import QtQuick
import Orvella.Design
import Orvella.Ui

// The record card of the idle screen: the head (the call in progress, or the waveform disc),
// the title and description for the case at hand, the record button and the "Options"
// disclosure with the "Notes" and "Record from" pickers. Words and actions are the tab's.
Column {
    id: root

    required property MeetingTabViewModel tab
    // Read through `?.`: the tab may go before the idle screen that holds this card.

    spacing: 0

    // --- Head ----------------------------------------------------------------------------------
    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: (root.tab?.hasLiveCall ?? false) ? callPill.width : 52
        height: (root.tab?.hasLiveCall ?? false) ? 34 + 16 : 52 + 14

        Rectangle {
            id: callPill
            objectName: "callInProgress"
            visible: (root.tab?.hasLiveCall ?? false)
            width: callRow.implicitWidth + 24
            height: 34
            radius: 17
            color: WarmPalette.canvas
            Accessible.role: Accessible.StaticText
            Accessible.name: callText.text
            Row {
                id: callRow
                anchors.centerIn: parent
                spacing: 8
                Item {
                    width: 22
                    height: 22
                    anchors.verticalCenter: parent.verticalCenter
                    Image {
                        anchors.fill: parent
                        visible: (root.tab?.liveCallIcon ?? "").length > 0
                        source: (root.tab?.liveCallIcon ?? "")
                        sourceSize: Qt.size(44, 44)
                        smooth: true
                        Accessible.ignored: true
                    }
                    SymbolIcon {
                        anchors.centerIn: parent
                        visible: (root.tab?.liveCallIcon ?? "").length === 0
                        name: "video.fill"
                        size: 11
                        font.weight: Font.DemiBold
                        color: WarmPalette.inkSoft
                    }
                }
                Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 7; height: 7; radius: 3.5; color: WarmPalette.green }
                Text {
                    id: callText
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: (root.tab?.liveCallName ?? "") + " call in progress"
                    font: WarmFont.font(12.5, Font.Bold)
                    color: WarmPalette.ink
                    Accessible.ignored: true
                }
            }
        }
        Rectangle {
            visible: !(root.tab?.hasLiveCall ?? false)
            width: 52
            height: 52
            radius: 26
            color: WarmPalette.accentTint
            SymbolIcon {
                anchors.centerIn: parent
                name: "waveform"
                size: 20
                font.weight: Font.DemiBold
                color: WarmPalette.accentBright
            }
        }
    }

    // --- Title and description --------------------------------------------------------------
    Text {
        objectName: "recordTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        textFormat: Text.PlainText
        text: (root.tab?.recordTitle ?? "")
        font: WarmFont.font(20, Font.Bold, -0.4)
        color: WarmPalette.ink
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Item { width: 1; height: 6 }
    Text {
        objectName: "recordDescription"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(360, root.width)
        textFormat: Text.PlainText
        text: (root.tab?.recordDescription ?? "")
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font: WarmFont.font(12.5, Font.Medium)
        color: WarmPalette.inkSoft
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Item { width: 1; height: 20 }

    // --- Record button ------------------------------------------------------------------------
    PressableStyle {
        objectName: "recordButton"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 260
        height: 46
        Accessible.name: (root.tab?.recordButtonText ?? "")
        onClicked: root.tab.record()

        MeetingGlow {
            y: 3
            width: 260
            height: 46
            glowRadius: 3
            cornerRadius: 12 + glowRadius
            color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.18)
        }
        Rectangle {
            width: 260
            height: 46
            radius: 12
            color: WarmPalette.ink
            Row {
                anchors.centerIn: parent
                spacing: 9
                Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 9; height: 9; radius: 4.5; color: "#E5484D" }
                Text {
                    objectName: "recordButtonText"
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: (root.tab?.recordButtonText ?? "")
                    font: WarmFont.font(14.5, Font.Bold)
                    color: "white"
                    Accessible.ignored: true
                }
            }
        }
    }
    Item { width: 1; height: 14 }

    // --- Options ------------------------------------------------------------------------------
    Item {
        id: optionsButton
        objectName: "optionsButton"
        anchors.horizontalCenter: parent.horizontalCenter
        width: optionsRow.implicitWidth + 16
        height: 24
        Row {
            id: optionsRow
            anchors.centerIn: parent
            spacing: 5
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Options"
                font: WarmFont.font(12, Font.Bold)
                color: WarmPalette.inkSoft
                Accessible.ignored: true
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                size: 9
                font.weight: Font.Bold
                color: WarmPalette.inkSoft
                rotation: (root.tab?.showOptions ?? false) ? 180 : 0
                Behavior on rotation { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.smooth } }
            }
        }
        PointingHandCursor {}
        TapHandler {
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: root.tab.showOptions = !root.tab.showOptions
        }
        activeFocusOnTab: true
        Keys.onPressed: event => {
            if (!event.isAutoRepeat && optionsFocus.activates(event.key)) {
                event.accepted = true
                root.tab.showOptions = !root.tab.showOptions
            }
        }
        FocusRing { id: optionsFocus; target: optionsButton; radius: 6 }
        Accessible.role: Accessible.Button
        Accessible.name: "Options"
        Accessible.checkable: true
        Accessible.checked: (root.tab?.showOptions ?? false)
        Accessible.focusable: true
        Accessible.onPressAction: root.tab.showOptions = !root.tab.showOptions
    }

    Item {
        id: panelHolder
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(340, root.width)
        height: (root.tab?.showOptions ?? false) ? panel.height + 10 : 0
        clip: true
        Behavior on height { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.smooth } }

        Rectangle {
            id: panel
            objectName: "optionsPanel"
            y: 10 + ((root.tab?.showOptions ?? false) ? 0 : -6)
            width: parent.width
            height: recordFromError.visible ? recordFromError.y + recordFromError.height + 10 : 81
            radius: 10
            color: WarmPalette.canvas
            visible: opacity > 0
            opacity: (root.tab?.showOptions ?? false) ? 1 : 0
            Behavior on opacity { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.smooth } }
            Behavior on y { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.smooth } }

            Item {
                x: 12
                width: parent.width - 24
                height: 40
                Text {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Notes"
                    font: WarmFont.font(12.5, Font.DemiBold)
                    color: WarmPalette.inkSoft
                }
                MeetingMenuPicker {
                    objectName: "notesPicker"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Notes"
                    options: (root.tab?.templateOptions ?? [])
                    currentValue: (root.tab?.templateSelection ?? "")
                    currentText: (root.tab?.templateText ?? "")
                    onChosen: value => root.tab.templateSelection = value
                }
            }
            Rectangle { x: 12; y: 40; width: parent.width - 24; height: 1; color: WarmPalette.line }
            Item {
                x: 12
                y: 41
                width: parent.width - 24
                height: 40
                Text {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Record from"
                    font: WarmFont.font(12.5, Font.DemiBold)
                    color: WarmPalette.inkSoft
                }
                MeetingMenuPicker {
                    objectName: "recordFromPicker"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Record from"
                    options: (root.tab?.recordFromOptions ?? [])
                    currentValue: (root.tab?.recordFrom ?? "")
                    currentText: (root.tab?.recordFromText ?? "")
                    onChosen: value => root.tab.recordFrom = value
                }
            }
            Text {
                id: recordFromError
                objectName: "recordFromError"
                x: 12
                y: 83
                width: parent.width - 24
                // Off the accessibility bus while it says nothing, and on it before it shows, so
                // that screen readers hear the alert appear.
                Accessible.ignored: (root.tab?.recordFromError ?? "") === ""
                visible: !Accessible.ignored
                textFormat: Text.PlainText
                text: (root.tab?.recordFromError ?? "")
                wrapMode: Text.Wrap
                font: WarmFont.font(11, Font.Normal)
                color: "#D7372F"  // as the Dictionary page's errors
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
    }
}
