import QtQuick
import Orvella.Design
import Orvella.Ui

// The pill's level history as bars, oldest left, pushed against the right edge: bar i is a
// 3 px capsule of accentBright at opacity i × 0.65 / bars + 0.35, as high as its value times
// the height (at least 3). The values come from the tab's WaveformHistory. Hidden from
// accessibility.
Item {
    id: root

    property WaveformHistory history

    implicitWidth: 132
    implicitHeight: 24
    Accessible.ignored: true

    Row {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Repeater {
            model: root.history ? root.history.bars : 0
            delegate: Rectangle {
                required property int index
                anchors.verticalCenter: parent.verticalCenter
                width: 3
                radius: 1.5
                height: Math.max(3, root.height * (root.history ? root.history.values[index] : 0.08))
                color: WarmPalette.accentBright
                opacity: index * 0.65 / root.history.bars + 0.35
                Behavior on height {
                    enabled: !ReduceMotion.enabled
                    NumberAnimation { duration: 90; easing.type: Easing.OutQuad }
                }
            }
        }
    }
}
