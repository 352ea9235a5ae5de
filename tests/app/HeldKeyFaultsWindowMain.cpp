// A Qt Quick window with controls that fail a user, for the held-key walk's own test
// (WalkFaultsSessionTest): "Acts on each press" toggles on every press of Return or Space that
// is no repeat; "Drops the first Return" ignores the first Return it gets, then acts as the
// first; "Acts on a quick press" toggles only when the key comes up within 400 ms of going down,
// so a held key does nothing. "Swaps the screen" puts another screen in the window's place and
// leaves the keyboard focus on nothing; "Swaps and gives the focus" does the same and gives the
// other screen's "Back" the focus. "Walks on when held" brings a step whose "Next" has the focus
// and acts on every press, repeats too, so that a held key goes on through it to the step after,
// whose "Back" has the focus; "Brings a step" brings the same step with a "Next" that takes no
// repeat. "Moves on by itself" brings a step that hands the focus from "Wait" to "Ready" 1.4 s
// after it came (before a held key is let go), as a step does once what it reads has come. The
// server sends this program's repeats as presses alone (X11KeyStream), so a press of a key that
// is down is a repeat. Named "held-key-faults" on the accessibility bus.
#include "X11KeyStream.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication app(argc, argv);
    app.setApplicationName(u"held-key-faults"_s);
    X11KeyStream::shared();
    QQmlApplicationEngine engine;
    engine.loadData(R"qml(
import QtQuick
import QtQuick.Window

Window {
    id: root
    title: "held-key-faults"
    width: 420
    height: 400
    visible: true

    // A control that acts on each press of Return or Space that is no repeat (`quickOnly`: on a
    // key let go within 400 ms; `takesRepeats`: on every press), and on the bus's press;
    // `acted()` is what it does. A key that came down before the control took the focus acts
    // only once let go and pressed again (unless it takes repeats).
    component Control: Rectangle {
        id: control
        property string label
        property bool dropsFirstReturn: false
        property bool quickOnly: false
        property bool takesRepeats: false
        property int returns: 0
        property double downAt: 0
        signal acted()
        width: 320
        height: 32
        color: activeFocus ? "#cfe0ff" : "#eeeeee"
        activeFocusOnTab: true
        Accessible.name: label
        Accessible.focusable: true
        Accessible.focused: activeFocus
        Accessible.onToggleAction: acted()
        Accessible.onPressAction: acted()
        function key(event, pressed) {
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Space)
                return
            event.accepted = true
            if (event.isAutoRepeat && !takesRepeats)
                return
            const repeat = pressed && root.down[event.key] === true
            root.down[event.key] = pressed
            if (repeat && !takesRepeats)
                return
            if (quickOnly) {
                if (pressed)
                    downAt = Date.now()
                else if (Date.now() - downAt < 400)
                    acted()
                return
            }
            if (!pressed)
                return
            if (dropsFirstReturn && event.key === Qt.Key_Return && returns++ === 0)
                return
            acted()
        }
        Keys.onPressed: event => key(event, true)
        Keys.onReleased: event => key(event, false)
    }

    component Box: Control {
        id: box
        property bool checked: false
        Text { anchors.centerIn: parent; text: box.label + (box.checked ? " (on)" : "") }
        Accessible.role: Accessible.CheckBox
        Accessible.checkable: true
        Accessible.checked: checked
        onActed: checked = !checked
    }

    component Button: Control {
        id: button
        Text { anchors.centerIn: parent; text: button.label }
        Accessible.role: Accessible.Button
    }

    // One screen at a time, made anew when it comes: what left is gone from the bus.
    property string screen: "first"
    property bool focusOnBack: false
    property bool nextTakesRepeats: false
    // The keys that are down, for the whole window: a key held while the screen changed is
    // still down for the control that comes (what reaches no control is noted here).
    property var down: ({})
    Loader {
        anchors.fill: parent
        focus: true
        sourceComponent: ({first: first, other: other, step: step, after: after, moving: moving})[root.screen]
        Keys.onPressed: event => root.down[event.key] = true
        Keys.onReleased: event => root.down[event.key] = false
    }

    Component {
        id: first
        Item {
            Column {
                anchors.centerIn: parent
                spacing: 8
                Box { label: "Acts on each press"; focus: true }
                Box { label: "Drops the first Return"; dropsFirstReturn: true }
                Box { label: "Acts on a quick press"; quickOnly: true }
                Button { label: "Swaps the screen"; onActed: { root.focusOnBack = false; root.screen = "other" } }
                Button { label: "Swaps and gives the focus"; onActed: { root.focusOnBack = true; root.screen = "other" } }
                Button { label: "Walks on when held"; onActed: { root.nextTakesRepeats = true; root.screen = "step" } }
                Button { label: "Brings a step"; onActed: { root.nextTakesRepeats = false; root.screen = "step" } }
                Button { label: "Moves on by itself"; onActed: root.screen = "moving" }
            }
        }
    }

    Component {
        id: other
        Item {
            Column {
                anchors.centerIn: parent
                spacing: 8
                Text { text: "Another screen" }
                Button { label: "Back"; focus: root.focusOnBack; onActed: root.screen = "first" }
            }
        }
    }

    // A step of two: "Next" leads to the step after.
    Component {
        id: step
        Item {
            Column {
                anchors.centerIn: parent
                spacing: 8
                Text { text: "A step" }
                Button { label: "Next"; focus: true; takesRepeats: root.nextTakesRepeats; onActed: root.screen = "after" }
                Button { label: "Back"; onActed: root.screen = "first" }
            }
        }
    }

    Component {
        id: after
        Item {
            Column {
                anchors.centerIn: parent
                spacing: 8
                Text { text: "The step after" }
                Button { label: "Back"; focus: true; onActed: root.screen = "first" }
            }
        }
    }

    Component {
        id: moving
        Item {
            Column {
                anchors.centerIn: parent
                spacing: 8
                Text { text: "A step that moves on" }
                Button { label: "Wait"; focus: true }
                Button { id: ready; label: "Ready" }
                Button { label: "Back"; onActed: root.screen = "first" }
            }
            Timer { interval: 1400; running: true; onTriggered: ready.forceActiveFocus() }
        }
    }
}
)qml");
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
