import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// One output mode as a radio row: a filled check when selected, else an empty circle; title,
// example and an optional third line; a faint accent fill and edge when selected. A radio button
// for screen readers; Space or Enter picks it.
Item {
    id: root

    property string title
    property string example
    property string subtitle
    property bool isSelected
    property bool disabled
    signal picked()

    implicitHeight: row.implicitHeight + 12
    opacity: disabled ? 0.4 : 1.0
    activeFocusOnTab: !disabled
    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.description: subtitle !== "" ? example + ". " + subtitle : example
    Accessible.checkable: true
    Accessible.checked: isSelected
    Accessible.focusable: true
    Accessible.onPressAction: if (!root.disabled) root.picked()
    Accessible.onToggleAction: if (!root.disabled) root.picked()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.isSelected ? Qt.rgba(HomeColors.accent.r, HomeColors.accent.g, HomeColors.accent.b, 0.08) : "transparent"
        border.width: root.isSelected ? 1 : 0
        border.color: Qt.rgba(HomeColors.accent.r, HomeColors.accent.g, HomeColors.accent.b, 0.3)
    }

    RowLayout {
        id: row
        x: 10
        y: 6
        width: parent.width - 20
        spacing: 10

        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            Layout.preferredWidth: 20
            name: root.isSelected ? "checkmark.circle.fill" : "circle"
            size: 16
            color: root.isSelected ? HomeColors.accent
                                   : Qt.rgba(HomeColors.textSecondary.r, HomeColors.textSecondary.g, HomeColors.textSecondary.b, 0.5)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                textFormat: Text.PlainText
                text: root.title
                font: WarmFont.font(12, Font.DemiBold)
                color: root.disabled ? Qt.rgba(HomeColors.textSecondary.r, HomeColors.textSecondary.g, HomeColors.textSecondary.b, 0.5)
                                     : HomeColors.textPrimary
                Accessible.ignored: true
            }
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: root.example
                font: {
                    const italic = WarmFont.font(10.5, Font.Normal)
                    italic.italic = true
                    return italic
                }
                color: HomeColors.textSecondary
                opacity: 0.7
                wrapMode: Text.WordWrap
                Accessible.ignored: true
            }
            Text {
                Layout.fillWidth: true
                visible: root.subtitle !== ""
                textFormat: Text.PlainText
                text: root.subtitle
                font: WarmFont.font(10, Font.Normal)
                color: HomeColors.textSecondary
                opacity: 0.5
                wrapMode: Text.WordWrap
                Accessible.ignored: true
            }
        }
    }

    Keys.onPressed: event => {
        if (!event.isAutoRepeat && ring.activates(event.key) && !root.disabled) {
            event.accepted = true
            root.picked()
        }
    }
    FocusRing { id: ring; target: root; radius: 10 }
    PointingHandCursor {}
    TapHandler {
        enabled: !root.disabled
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.picked()
    }
}
