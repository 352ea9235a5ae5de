import QtQuick
import Orvella.Design

// One bottom corner of a keyboard, two rows of keys, with the hotkey lit, a caption saying what
// is happening and an arrow from the caption down to the key. The geometry and texts come from
// KeyboardCornerLayout; this file only draws them.
//
// Outside `Listening` a ring radiates from the lit key every 1.8 s; while listening the ring is
// steady and the key is pressed down. A phase change fades the caption and arrow colour in
// 0.2 s; entering or leaving Listening moves the key in 0.08 s. With reduce motion on the ring
// does not radiate.
//
// Labels shrink to fit their key down to 70 % of their size, then are cut with an ellipsis.
Item {
    id: root

    enum Phase { Idle, Listening, Working, Done }

    property string hotkey: "ctrl_l"    // the stored hotkey name
    property int phase: KeyboardCorner.Idle
    property real gap: 6
    property real topRoom: 64
    property bool pulse: false

    implicitWidth: 320
    implicitHeight: layout.height
    Accessible.role: Accessible.Graphic
    Accessible.name: layout.accessibleName

    KeyboardCornerLayout {
        id: layout
        hotkey: root.hotkey
        phase: root.phase
        width: root.width
        gap: root.gap
        topRoom: root.topRoom
    }

    readonly property bool listening: phase === KeyboardCorner.Listening
    readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]
    readonly property var easeInOut: [0.42, 0, 0.58, 1, 1, 1]

    property color phaseColor: layout.phaseColor
    Behavior on phaseColor {
        ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: root.easeInOut }
    }
    property real listeningAmount: listening ? 1 : 0
    Behavior on listeningAmount {
        NumberAnimation { duration: 80; easing.type: Easing.BezierSpline; easing.bezierCurve: root.easeOut }
    }
    // 0..1 of one radiation; 0 while `pulse` is off.
    property real pulseAmount: 0

    NumberAnimation {
        target: root
        property: "pulseAmount"
        from: 0
        to: 1
        duration: 1800
        loops: Animation.Infinite
        easing.type: Easing.BezierSpline
        easing.bezierCurve: root.easeOut
        running: root.pulse && !ReduceMotion.enabled && root.onScreen
    }
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
    onOnScreenChanged: if (onScreen) root.pulse = true
    Component.onCompleted: if (onScreen) root.pulse = true

    // Card.
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: WarmPalette.fill
        border.width: 1
        border.color: WarmPalette.line
    }

    // Keys, fading out towards the keyboard's middle: how much of them shows at the left edge,
    // at the fade's end and at the right edge.
    readonly property real fadeLeft: layout.rightSide ? 0.15 : 1
    readonly property real fadeEnd: layout.rightSide ? 0.38 : 0.62
    readonly property real fadeRight: layout.rightSide ? 1 : 0.15
    Item {
        id: keyBlock
        anchors.fill: parent
        // Where shader effects run, a mask (KeyboardFadeMask.qml, loaded by address so that
        // the graphical effects stay unloaded under the software renderer).
        readonly property var keyFade: ({left: root.fadeLeft, end: root.fadeEnd, right: root.fadeRight})
        layer.enabled: ShaderEffects.available
        layer.effect: ShaderEffects.available
            ? Qt.createComponent("qrc:/qt-project.org/imports/Orvella/Design/KeyboardFadeMask.qml",
                                 Component.PreferSynchronous, keyBlock) : null

        Repeater {
            model: layout.keys
            Item {
                visible: !modelData.lit
                x: modelData.x
                y: modelData.y
                width: modelData.width
                height: modelData.height
                opacity: 0.6

                Rectangle {
                    width: parent.width
                    height: parent.height
                    y: 1.5
                    radius: 8
                    color: "#DCD8D1"
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: WarmPalette.card
                    border.width: 1
                    border.color: WarmPalette.line
                }
                ShrinkToFitText {
                    visible: modelData.label.length > 0
                    text: modelData.label
                    font: WarmFont.font(modelData.center ? 13 : 11, Font.Medium)
                    color: modelData.center ? WarmPalette.inkSoft : WarmPalette.inkFaint
                    minimumScale: 0.7
                    x: modelData.center ? 0 : 8
                    width: modelData.center ? parent.width : Math.max(0, parent.width - 12)
                    horizontalAlignment: modelData.center ? Text.AlignHCenter : Text.AlignLeft
                    anchors.verticalCenter: modelData.center ? parent.verticalCenter : undefined
                    anchors.bottom: modelData.center ? undefined : parent.bottom
                    anchors.bottomMargin: 6
                }
            }
        }

        // The lit key: face, label, base and ring move down together while listening.
        Item {
            id: litKey
            objectName: "litKey"
            x: layout.litKey.x
            y: layout.litKey.y + 2 * root.listeningAmount
            width: layout.litKey.width
            height: layout.litKey.height

            Rectangle {
                id: ring
                objectName: "ring"
                readonly property real strokeWidth: 2 + 2 * root.listeningAmount
                readonly property real outset: (2 + 7 * root.pulseAmount) * (1 - root.listeningAmount) + 4 * root.listeningAmount
                x: -outset - strokeWidth / 2
                y: -outset - strokeWidth / 2
                width: litKey.width + 2 * (outset + strokeWidth / 2)
                height: litKey.height + 2 * (outset + strokeWidth / 2)
                radius: 11 + strokeWidth / 2
                color: "transparent"
                border.width: strokeWidth
                border.color: WarmPalette.accentBright
                opacity: 0.45 * (1 - root.pulseAmount) * (1 - root.listeningAmount) + 0.35 * root.listeningAmount
            }
            Rectangle {
                width: parent.width
                height: parent.height
                y: 2 * (1 - root.listeningAmount)
                radius: 8
                color: WarmPalette.accentDeep
            }
            Rectangle {
                anchors.fill: parent
                radius: 8
                gradient: Gradient {
                    GradientStop { position: 0; color: WarmPalette.accentLight }
                    GradientStop { position: 1; color: WarmPalette.accentBright }
                }
            }
            ShrinkToFitText {
                objectName: "litLabel"
                text: layout.litLabel
                font: WarmFont.font(12, Font.DemiBold)
                color: "white"
                minimumScale: 0.7
                x: 8
                width: Math.max(0, parent.width - 12)
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 7
            }
        }
    }

    // Without shader effects the same fade, drawn as the card's colour over the keys (the card
    // is opaque, so the picture is the same).
    Rectangle {
        visible: !ShaderEffects.available
        anchors.fill: parent
        anchors.margins: 1
        radius: 13
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(WarmPalette.fill.r, WarmPalette.fill.g, WarmPalette.fill.b, 1 - root.fadeLeft) }
            GradientStop { position: root.fadeEnd; color: Qt.rgba(WarmPalette.fill.r, WarmPalette.fill.g, WarmPalette.fill.b, 0) }
            GradientStop { position: 1; color: Qt.rgba(WarmPalette.fill.r, WarmPalette.fill.g, WarmPalette.fill.b, 1 - root.fadeRight) }
        }
    }

    // The caption's words fade out and the new ones in, within the 0.2 s of the colour change.
    property string captionShown: layout.caption
    Behavior on captionShown {
        enabled: !ReduceMotion.enabled
        SequentialAnimation {
            NumberAnimation { target: captionText; property: "opacity"; to: 0; duration: 100; easing.type: Easing.InQuad }
            PropertyAction {}
            NumberAnimation { target: captionText; property: "opacity"; to: 1; duration: 100; easing.type: Easing.OutQuad }
        }
    }

    // Caption.
    Rectangle {
        id: caption
        objectName: "caption"
        x: layout.captionCenterX - width / 2
        y: 24 - height / 2
        width: captionText.implicitWidth + 18
        height: captionText.implicitHeight + 10
        radius: 6
        color: root.phaseColor
        Behavior on width {
            NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: root.easeInOut }
        }

        Text {
            id: captionText
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: root.captionShown
            font: WarmFont.font(12, Font.DemiBold)
            color: "white"
        }
    }

    ArrowCurve {
        x: layout.arrowFrame.x
        y: layout.arrowFrame.y
        width: layout.arrowFrame.width
        height: layout.arrowFrame.height
        color: root.phaseColor
        lineWidth: 1.8
        transform: Scale {
            origin.x: layout.arrowFrame.width / 2
            xScale: layout.rightSide ? -1 : 1
        }
    }
}
