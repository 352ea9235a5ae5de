import QtQuick
import Orvella.Design

// One language of the language step: a 34 px tile with its badge (a globe without one), its
// English and own names, and a check mark while selected (the wide Auto-detect card shows
// "sparkles" while not selected). Ink border 1.5 px while selected, #CFCAC2 under the pointer,
// faint ink otherwise. Read out as a radio button with its checked state.
PressableStyle {
    id: card

    property string languageId
    property string label
    property string nativeName
    property string badge          // empty: a globe
    property bool wide: false
    property bool isSelected: false
    signal tapped()

    pressScale: 0.98
    lift: false
    implicitHeight: 54
    onClicked: card.tapped()
    Accessible.role: Accessible.RadioButton
    Accessible.name: label
    Accessible.description: nativeName
    Accessible.checkable: true
    Accessible.checked: isSelected

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        radius: 12
        color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.04)
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: WarmPalette.card
        border.width: card.isSelected ? 1.5 : 1
        border.color: card.isSelected ? WarmPalette.ink
                                      : card.hovering ? "#CFCAC2"
                                                      : Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.08)
    }
    Row {
        id: row
        x: 12
        y: (card.height - height) / 2 - (card.hovering && !card.isSelected && !ReduceMotion.enabled ? 1 : 0)
        width: card.width - 24
        spacing: 12
        Rectangle {
            width: 34
            height: 34
            radius: 8
            color: card.isSelected ? WarmPalette.ink : WarmPalette.fill
            Behavior on color { WarmSpringColorAnimation { spring: WarmAnimation.snappy } }
            Text {
                anchors.centerIn: parent
                visible: card.badge !== ""
                textFormat: Text.PlainText
                text: card.badge
                font: WarmFont.font(12, Font.Bold)
                color: card.isSelected ? WarmPalette.white : WarmPalette.ink
                Accessible.ignored: true
            }
            SymbolIcon {
                anchors.centerIn: parent
                visible: card.badge === ""
                name: "globe"
                size: 18
                color: card.isSelected ? WarmPalette.white : WarmPalette.accentBright
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 34 - 12 - 12 - 20
            spacing: 1
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: card.label
                font: WarmFont.font(14, Font.DemiBold)
                color: WarmPalette.ink
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: card.nativeName
                horizontalAlignment: Text.AlignLeft   // also for right-to-left names
                font: WarmFont.font(12, Font.Medium)
                color: WarmPalette.inkSoft
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            SymbolIcon {
                anchors.centerIn: parent
                name: "checkmark.circle.fill"
                size: 20
                color: WarmPalette.ink
                scale: card.isSelected ? 1 : 0.4
                opacity: card.isSelected ? 1 : 0
                Behavior on scale { WarmSpringAnimation { spring: WarmAnimation.snappy } }
                Behavior on opacity { WarmSpringAnimation { spring: WarmAnimation.snappy } }
            }
            SymbolIcon {
                anchors.centerIn: parent
                visible: card.wide && !card.isSelected
                name: "sparkles"
                size: 13
                color: WarmPalette.accentBright
            }
        }
    }
}
