// Return and Space held 1.5 s on the session's X keyboard at a person's pace (the server's
// auto-repeat on), in a window of the program's QML engine: a control acts once, also when the
// control that the first press brought the focus to is one of its kind (a list whose rows delete
// themselves), also in a window the key opened, and also while an assistive program listens on
// the accessibility bus (Qt's bridge then delivers each key event as a copy without the server's
// time, well after it came).
#include "ActivationKeyFilter.h"
#include "LikeTheAccessibilityBridge.h"
#include "LogTail.h"
#include "PersonKeys.h"
#include "TestEnvironment.h"
#include "UiEngine.h"

#include <QKeyEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A switch that Space and Return toggle, rows whose buttons delete their row and hand the focus
// to the next row's (as the dictionary's rules do), and a button whose Return opens a second
// window with a button of its own that has the focus.
const char *const windowQml = R"(
import QtQuick
import QtQuick.Controls.Basic
Window {
    id: root
    width: 360; height: 420
    title: "held keys"
    property int toggles: 0
    property int deleted: 0
    property int opened: 0
    property int pressedThere: 0
    function firstRow() { return rows.itemAt(0) }
    function deleteRow(index) {
        deleted++
        rowModel.remove(index)
        Qt.callLater(focusRow, index)
    }
    function focusRow(index) {
        const row = rows.itemAt(index)
        if (row)
            row.forceActiveFocus(Qt.TabFocusReason)
    }
    Column {
        Switch {
            objectName: "switch"
            onToggled: root.toggles++
            Keys.onReturnPressed: { toggle(); toggled() }
        }
        Button {
            objectName: "opener"
            text: "Open"
            onClicked: { root.opened++; second.show(); second.requestActivate() }
            Keys.onReturnPressed: clicked()
        }
        Repeater {
            id: rows
            model: ListModel { id: rowModel }
            Component.onCompleted: { for (let i = 0; i < 30; ++i) rowModel.append({ name: "row " + i }) }
            delegate: Button {
                required property int index
                required property string name
                objectName: name
                text: "Delete " + name
                onClicked: root.deleteRow(index)
                Keys.onReturnPressed: clicked()
            }
        }
    }
    Window {
        id: second
        width: 200; height: 100
        title: "second"
        Button {
            objectName: "thereButton"
            focus: true
            text: "There"
            onClicked: root.pressedThere++
            Keys.onReturnPressed: clicked()
        }
    }
}
)";

class ActivationKeyFilterSessionTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION();
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "run through CTest";
        UiEngine::shared(); // installs the filter
        if (GetParam())
            qApp->installEventFilter(&bridge);
        QQmlComponent component(UiEngine::shared().engine());
        component.setData(windowQml, QUrl());
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_TRUE(window) << qPrintable(component.errorString());
        window->show();
        window->requestActivate();
        ASSERT_TRUE(TestEnvironment::waitFor([this] { return QGuiApplication::focusWindow() == window.get(); }));
        // A person looks at a window before pressing anything in it.
        PersonKeys::rest(600ms);
    }

    void TearDown() override { qApp->removeEventFilter(&bridge); }

    int count(const char *name) const { return window->property(name).toInt(); }

    QQuickItem *item(const QString &name) const
    {
        if (name != u"first row"_s)
            return window->findChild<QQuickItem *>(name);
        QVariant row;
        QMetaObject::invokeMethod(window.get(), "firstRow", Q_RETURN_ARG(QVariant, row));
        return row.value<QQuickItem *>();
    }

    void focus(const QString &name)
    {
        QQuickItem *control = item(name);
        ASSERT_TRUE(control) << qPrintable(name);
        control->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasActiveFocus());
    }

    // Held as a finger holds it; then a moment for what the key set going.
    void hold(const QString &key)
    {
        ASSERT_TRUE(PersonKeys::hold(key, 1500ms));
        PersonKeys::rest(800ms);
    }

    LikeTheAccessibilityBridge bridge;
    std::unique_ptr<QQuickWindow> window;
};

TEST_P(ActivationKeyFilterSessionTest, AHeldKeyActsOnceOnTheControlItWentDownOn)
{
    for (const QString &key : {u"Return"_s, u"space"_s}) {
        SCOPED_TRACE(qPrintable(key));
        const int toggles = count("toggles");
        focus(u"switch"_s);
        hold(key);
        EXPECT_EQ(count("toggles"), toggles + 1);

        const int deleted = count("deleted");
        focus(u"first row"_s);
        hold(key);
        EXPECT_EQ(count("deleted"), deleted + 1) << "the row the focus came to was deleted too";
    }
}

// The key held into the window it opened is kept from it, and the program's log says why in one
// line, not one a repeat.
TEST_P(ActivationKeyFilterSessionTest, AWindowTheKeyOpenedTakesNothingFromIt)
{
    focus(u"opener"_s);
    LogTail log;
    hold(u"Return"_s);
    EXPECT_EQ(count("opened"), 1);
    EXPECT_EQ(count("pressedThere"), 0);
    EXPECT_EQ(log.count(u"[Murmo] Key "_s), 1) << log.text().toStdString();
    EXPECT_TRUE(log.contains(u" dropped: the key was down since something arrived\n"_s)) << log.text().toStdString();
    // The person sees the window, then presses Return there.
    ASSERT_TRUE(TestEnvironment::waitFor([this] { return QGuiApplication::focusWindow() != window.get(); }));
    ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    EXPECT_TRUE(TestEnvironment::waitFor([this] { return count("pressedThere") == 1; }));
}

// The keypad's Enter acts as Return on every control, also one whose handler names Return
// alone; held, it acts once.
TEST_P(ActivationKeyFilterSessionTest, KeypadEnterActsAsReturn)
{
    const int toggles = count("toggles");
    focus(u"switch"_s);
    ASSERT_TRUE(PersonKeys::tap(u"KP_Enter"_s));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return count("toggles") == toggles + 1; }, 10s));
    PersonKeys::rest(800ms); // a person's pause before the next control

    const int deleted = count("deleted");
    focus(u"first row"_s);
    hold(u"KP_Enter"_s);
    EXPECT_EQ(count("deleted"), deleted + 1);
}

INSTANTIATE_TEST_SUITE_P(, ActivationKeyFilterSessionTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "UnderAnAssistiveProgram" : "Plain";
                         });

} // namespace
