// A Qt Quick window with check boxes that lose a key, for the held-key walk's own test
// (WalkFaultsSessionTest): "Acts on each press" toggles on every press of Return or Space that
// is no repeat; "Drops the first Return" ignores the first Return it gets, then acts as the
// first; "Acts on a quick press" toggles only when the key comes up within 400 ms of going down,
// so a held key does nothing. The server sends this program's repeats as presses alone
// (X11KeyStream), so a press of a key that is down is a repeat. Named "held-key-faults" on the
// accessibility bus.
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
    title: "held-key-faults"
    width: 420
    height: 220
    visible: true

    component Box: Rectangle {
        id: box
        property string label
        property bool dropsFirstReturn: false
        property bool quickOnly: false
        property bool checked: false
        property int returns: 0
        property var down: ({})
        property double downAt: 0
        width: 320
        height: 40
        color: activeFocus ? "#cfe0ff" : "#eeeeee"
        activeFocusOnTab: true
        Text { anchors.centerIn: parent; text: box.label + (box.checked ? " (on)" : "") }
        Accessible.role: Accessible.CheckBox
        Accessible.name: label
        Accessible.checkable: true
        Accessible.checked: checked
        Accessible.focusable: true
        Accessible.focused: activeFocus
        Accessible.onToggleAction: checked = !checked
        Accessible.onPressAction: checked = !checked
        function key(event, pressed) {
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Space)
                return
            event.accepted = true
            if (event.isAutoRepeat)
                return
            const repeat = pressed && down[event.key] === true
            down[event.key] = pressed
            if (repeat)
                return
            if (quickOnly) {
                if (pressed)
                    downAt = Date.now()
                else if (Date.now() - downAt < 400)
                    checked = !checked
                return
            }
            if (!pressed)
                return
            if (dropsFirstReturn && event.key === Qt.Key_Return && returns++ === 0)
                return
            checked = !checked
        }
        Keys.onPressed: event => key(event, true)
        Keys.onReleased: event => key(event, false)
    }

    Column {
        anchors.centerIn: parent
        spacing: 12
        Box { label: "Acts on each press"; focus: true }
        Box { label: "Drops the first Return"; dropsFirstReturn: true }
        Box { label: "Acts on a quick press"; quickOnly: true }
    }
}
)qml");
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
