import QtQuick
import Orvella.Design

// The full-width main button: optional symbols before and after a bold title, 44 px high, in
// one of three styles. Lifts under the pointer and shrinks while pressed (PressableStyle);
// a disabled button is muted on sand, has no border or shadow, ignores the pointer and clicks.
// Hover blends the background in 0.12 s; switching `enabled` fades the colours in 0.2 s.
PressableStyle {
    id: root

    enum Style { Dark, Light, Soft }

    property string title
    property string systemImage      // symbol before the title; empty for none
    property string trailingImage    // symbol after the title; empty for none
    property int style: WarmButton.Dark

    pressScale: 0.97
    lift: true
    implicitWidth: row.implicitWidth + 32
    implicitHeight: 44
    Accessible.name: title

    readonly property var activeColors: WarmButtonColors.table(style, true)
    readonly property var disabledColors: WarmButtonColors.table(style, false)

    // 0..1 blends: the disabled row ignores hovering.
    property real hoverAmount: hovering ? 1 : 0
    property real enabledAmount: enabled ? 1 : 0
    Behavior on hoverAmount { NumberAnimation { duration: 120; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
    Behavior on enabledAmount { NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }

    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }

    readonly property color foreground: mix(disabledColors.foreground, activeColors.foreground, enabledAmount)
    readonly property color background: mix(disabledColors.background,
                                            mix(activeColors.background, activeColors.hoverBackground, hoverAmount),
                                            enabledAmount)
    readonly property color borderColor: mix(disabledColors.border, activeColors.border, enabledAmount)
    readonly property color shadowColor: mix(disabledColors.shadow, activeColors.shadow, enabledAmount)

    Item {
        anchors.fill: parent

        // Without shader effects the 1 px shadow is a copy of the face 1 px lower, in the
        // shadow's colour.
        Rectangle {
            visible: !ShaderEffects.available && root.shadowColor.a > 0
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: -1
            radius: face.radius
            color: root.shadowColor
        }

        Rectangle {
            id: face
            objectName: "buttonFace"
            anchors.fill: parent
            radius: 10
            color: root.background
            border.width: 1
            border.color: root.borderColor
            readonly property var dropShadow: ({verticalOffset: 1, radius: 2, samples: 5, color: root.shadowColor})
            layer.enabled: root.shadowColor.a > 0 && ShaderEffects.available
            layer.effect: ShaderEffects.available ? Qt.createComponent("qrc:/qt-project.org/imports/Orvella/Design/LayerDropShadow.qml", Component.PreferSynchronous, face) : null
        }

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 7

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.systemImage.length > 0
                name: root.systemImage
                size: 14
                color: root.foreground
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: root.title
                font: WarmFont.font(14, Font.Bold)
                color: root.foreground
                Accessible.ignored: true
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.trailingImage.length > 0
                name: root.trailingImage
                size: 12
                color: root.foreground
            }
        }
    }
}
