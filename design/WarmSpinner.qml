import QtQuick
import Orvella.Design

// The kit's waiting indicator: twelve spokes, fading round the circle, that step one place
// round every `stepMs`. It draws a frame per step and none between them, so a wait costs a few
// frames a second whatever renderer and render loop the window runs (Qt's own busy indicator
// asks for its next frame as soon as one is drawn, which is every pass of the event loop where
// the frames are drawn in software and nothing waits for the display). Hidden and still while
// `running` is false.
Item {
    id: root

    property bool running: true
    property color color: WarmPalette.inkSoft
    // One turn a second.
    property int stepMs: 83
    // The turn's position, 0..11: read by tests.
    readonly property int step: spokes.step

    implicitWidth: 32
    implicitHeight: 32
    opacity: running ? 1 : 0

    // Read out as an animation, as other toolkits' spinners are (an indicator has no role on
    // the accessibility bus: "unknown").
    Accessible.role: Accessible.Animation
    Accessible.name: "Waiting"

    Item {
        id: spokes

        property int step: 0

        anchors.centerIn: parent
        width: Math.min(root.width, root.height)
        height: width
        rotation: step * 30

        Repeater {
            model: 12
            Rectangle {
                required property int index
                // Drawn round the centre, the newest spoke (index 0) the darkest.
                x: (spokes.width - width) / 2
                y: 0
                width: Math.max(2, spokes.width * 0.09)
                height: spokes.height * 0.28
                radius: width / 2
                color: root.color
                opacity: 1 - index * 0.07
                transform: Rotation {
                    origin.x: width / 2
                    origin.y: spokes.height / 2
                    angle: -index * 30
                }
            }
        }
    }

    Timer {
        interval: root.stepMs
        repeat: true
        running: root.running && root.visible
        onTriggered: spokes.step = (spokes.step + 1) % 12
    }
}
