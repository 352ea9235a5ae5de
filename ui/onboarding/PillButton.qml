import QtQuick
import Orvella.Design

// The onboarding's capsule button: an optional symbol and a bold title, centred, in one of three
// styles and two sizes. Regular: 28 px side and 12 px top padding, at least 180 wide, title 14.
// Large: 40 and 14 px, at least 260 wide, title 15. Primary is ink with a white title (#34312C
// under the pointer, blended in 0.15 s), with a 1 px shadow; secondary is white with a hairline
// border; ghost draws nothing behind its title, yet its whole face takes clicks.
PressableStyle {
    id: root

    enum Style { Primary, Secondary, Ghost }
    enum Size { Regular, Large }

    property string title
    property string icon          // symbol name; empty for none
    property int style: PillButton.Primary
    property int size: PillButton.Regular

    readonly property bool large: size === PillButton.Large
    readonly property real sidePadding: large ? 40 : 28
    readonly property real topPadding: large ? 14 : 12

    pressScale: 0.97
    lift: true
    implicitWidth: Math.max(large ? 260 : 180, content.implicitWidth + 2 * sidePadding)
    implicitHeight: content.implicitHeight + 2 * topPadding
    Accessible.name: title

    property real hoverAmount: hovering && style === PillButton.Primary ? 1 : 0
    Behavior on hoverAmount { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

    readonly property color inkHover: "#34312C"
    readonly property color faceColor: {
        if (style === PillButton.Primary)
            return Qt.rgba(WarmPalette.ink.r + (inkHover.r - WarmPalette.ink.r) * hoverAmount,
                           WarmPalette.ink.g + (inkHover.g - WarmPalette.ink.g) * hoverAmount,
                           WarmPalette.ink.b + (inkHover.b - WarmPalette.ink.b) * hoverAmount, 1)
        if (style === PillButton.Secondary)
            return WarmPalette.card
        return "transparent"
    }
    readonly property color foreground: style === PillButton.Primary ? WarmPalette.white : WarmPalette.ink
    readonly property color shadowColor: style === PillButton.Primary
        ? Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.12) : "transparent"

    Item {
        anchors.fill: parent
        opacity: root.enabled ? 1 : 0.5

        // Without shader effects the shadow is a copy of the face 1 px lower.
        Rectangle {
            visible: !ShaderEffects.available && root.shadowColor.a > 0
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: -1
            radius: 10
            color: root.shadowColor
        }
        Rectangle {
            id: pillFace
            objectName: "pillFace"
            anchors.fill: parent
            radius: 10
            color: root.faceColor
            border.width: root.style === PillButton.Secondary ? 1 : 0
            border.color: WarmPalette.line
            readonly property var dropShadow: ({verticalOffset: 1, radius: 2, samples: 5, color: root.shadowColor})
            layer.enabled: root.shadowColor.a > 0 && ShaderEffects.available
            layer.effect: ShaderEffects.available ? Qt.createComponent("qrc:/qt-project.org/imports/Orvella/Design/LayerDropShadow.qml", Component.PreferSynchronous, pillFace) : null
        }
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.icon !== ""
                name: root.icon
                size: root.large ? 16 : 14
                color: root.foreground
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: root.title
                font: WarmFont.font(root.large ? 15 : 14, Font.Bold)
                color: root.foreground
                Accessible.ignored: true
            }
        }
    }
}
