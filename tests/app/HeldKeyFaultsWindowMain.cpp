// A Qt Quick window with controls that fail a user, for the held-key walk's own test
// (WalkFaultsSessionTest): "Acts on each press" toggles on every press of Return or Space that
// is no repeat; "Drops the first Return" ignores the first Return it gets, then acts as the
// first; "Acts on a quick press" toggles only when the key comes up within 400 ms of going down,
// so a held key does nothing. "Swaps the screen" puts another screen in the window's place and
// leaves the keyboard focus on nothing; "Swaps and gives the focus" does the same and gives the
// other screen's "Back" the focus. The server sends this program's repeats as presses alone
// (X11KeyStream), so a press of a key that is down is a repeat. Named "held-key-faults" on the accessibility bus.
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
    height: 360
    visible: true

    // A control that acts on each press of Return or Space that is no repeat (`quickOnly`: on a
    // key let go within 400 ms), and on the bus's press; `acted()` is what it does. A key that
    // came down before the control took the focus acts only once let go and pressed again.
    component Control: Rectangle {
        id: control
        property string label
        property bool dropsFirstReturn: false
        property bool quickOnly: false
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
            if (event.isAutoRepeat)
                return
            const repeat = pressed && root.down[event.key] === true
            root.down[event.key] = pressed
            if (repeat)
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
    property bool swapped: false
    property bool focusOnBack: false
    // The keys that are down, for the whole window: a key held while the screen changed is
    // still down for the control that comes (what reaches no control is noted here).
    property var down: ({})
    Loader {
        anchors.fill: parent
        focus: true
        sourceComponent: root.swapped ? other : first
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
                Button { label: "Swaps the screen"; onActed: { root.focusOnBack = false; root.swapped = true } }
                Button { label: "Swaps and gives the focus"; onActed: { root.focusOnBack = true; root.swapped = true } }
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
                Button { label: "Back"; focus: root.focusOnBack; onActed: root.swapped = false }
            }
        }
    }
}
)qml");
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
