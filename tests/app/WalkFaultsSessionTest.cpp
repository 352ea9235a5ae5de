// The tests' walks over the accessibility bus (tests/support/atspi_press.py) tell what a user would
// meet, over a GTK window made with those faults (tests/app/data/walk_window.py): a press that does
// nothing (or only takes the focus) is a fault, however the control acts when pressed again, and
// one whose effect is gone before the window is read again is none, in the screen reader's walk and
// in the mouse's; walked with the mouse, a control that reaches past its card is a fault too, while
// its click, which lands, still counts; a window a press opened whose "Close" does nothing is told.
// The held-key walk (tests/app/data/held_key_walk.py) fails a check box that loses a key, a
// button that swaps the screen and leaves the focus on nothing, and one whose held key walks on
// through the step its tap brings (tests/app/HeldKeyFaultsWindowMain.cpp).
#include "RunningProgram.h"
#include "SessionTools.h"
#include "TestEnvironment.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

bool has(const QStringList &lines, const QString &start, const QString &part = {})
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString &line) { return line.startsWith(start) && line.contains(part); });
}

TEST(WalkFaultsSessionTest, APressThatDoesNothingAndAControlPastItsCardAreFaults)
{
    ORVELLA_REQUIRE_SESSION_DISPLAY();
    const QByteArray plan = R"({"screens": [{"name": "Window", "window": "walk-window"}], "close": ["Close"]})";
    for (const RunningProgram::Walk walk : {RunningProgram::Walk::Presses, RunningProgram::Walk::Clicks}) {
        const bool clicks = walk == RunningProgram::Walk::Clicks;
        // A fresh window for each walk: "Deaf once" has not been pressed yet.
        QProcess window;
        window.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_WALK_WINDOW)});
        ASSERT_TRUE(window.waitForStarted());
        ASSERT_TRUE(RunningProgram::waitForWindow(u"walk-window"_s));
        QStringList lines;
        QString error;
        EXPECT_TRUE(RunningProgram::pressEvery(u"walk-window"_s, plan, &lines, &error, walk)) << qPrintable(error);
        const QString all = lines.join(u'\n');
        EXPECT_TRUE(has(lines, u"pressed|Window|push button|Counts|"_s)) << clicks << '\n' << qPrintable(all);
        EXPECT_TRUE(has(lines, u"fault|Window|push button|Deaf once|"_s, u"nothing happened"_s))
            << clicks << '\n' << qPrintable(all);
        EXPECT_FALSE(has(lines, u"pressed|Window|push button|Deaf once|"_s)) << clicks << '\n' << qPrintable(all);
        // The focus its press gives it, on the bus as on the screen, is no effect.
        EXPECT_TRUE(has(lines, u"fault|Window|push button|Takes the focus|"_s, u"nothing happened"_s))
            << clicks << '\n' << qPrintable(all);
        // Its effect comes and goes before the walk reads the window again: the bus told it.
        EXPECT_TRUE(has(lines, u"pressed|Window|push button|Blinks|"_s)) << clicks << '\n' << qPrintable(all);
        EXPECT_TRUE(has(lines, u"pressed|Window|push button|Past the card|"_s)) << clicks << '\n' << qPrintable(all);
        EXPECT_EQ(has(lines, u"fault|Window|push button|Past the card|click|"_s, u"reaches out of its panel"_s),
                  clicks)
            << qPrintable(all);
        EXPECT_TRUE(has(lines, u"note|Window|frame|walk-note|close|"_s, u"pressed Close, and it stayed"_s))
            << clicks << '\n' << qPrintable(all);
        window.kill();
        window.waitForFinished();
        ASSERT_TRUE(RunningProgram::waitForNoWindow(u"walk-window"_s));
    }
}

TEST(WalkFaultsSessionTest, AControlThatLosesAKeyOrTheFocusFailsTheHeldKeyWalk)
{
    ORVELLA_REQUIRE_SESSION_DISPLAY();
    QProcess window;
    window.start(QStringLiteral(ORVELLA_HELD_KEY_FAULTS_WINDOW));
    ASSERT_TRUE(window.waitForStarted());
    ASSERT_TRUE(RunningProgram::waitForWindow(u"held-key-faults"_s));
    // "Back" brings the first screen again after a press swapped it.
    const QString plan = uR"({"application": "held-key-faults", "conditions": [[500, 30, 0]],
                               "screens": [{"name": "Window", "window": "held-key-faults",
                                            "anchor": "check box:Acts on each press", "back": ["push button:Back"]}]})"_s;
    QString out, err;
    EXPECT_TRUE(RunningProgram::runScript(QStringLiteral(ORVELLA_HELD_KEY_WALK), {plan}, &out, &err, std::chrono::minutes(10)))
        << qPrintable(err) << qPrintable(out);
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    struct Row
    {
        QString control, fault;
    };
    const Row rows[] = {
        // Its first Return is lost: the tap did nothing, and is not made again.
        {u"check box|Drops the first Return"_s, u"Return does nothing where Space acts"_s},
        // A held key does nothing where a tap acts.
        {u"check box|Acts on a quick press"_s, u"held in 500/30 it did nothing where a tap acts"_s},
        // The screen it brought has no control with the focus: a screen reader says nothing, and
        // the next Tab starts at the window's first control.
        {u"push button|Swaps the screen"_s, u"it changed the screen, and the focus is nowhere"_s},
        // The step its tap brings takes the held key's repeats and goes on to the step after,
        // which is never announced: the focus lands on that step's "Back", not on "Next".
        {u"push button|Walks on when held"_s,
         u"held in 500/30 it went on: the focus landed on push button Back, where a tap's lands on push button Next"_s},
    };
    for (const Row &row : rows)
        EXPECT_TRUE(has(lines, u"fault|Window|"_s + row.control + u'|', row.fault)) << qPrintable(out + err);
    EXPECT_TRUE(has(lines, u"held|Window|check box|Acts on each press|Return|500/30|"_s, u"checked=1"_s)) << qPrintable(out);
    // (The step that hands the focus on by itself a second after it came lands elsewhere for a
    // hold than for a tap read at once: the difference is timing, not the key.)
    for (const QString &sound : {u"check box|Acts on each press|"_s, u"push button|Swaps and gives the focus|"_s,
                                 u"push button|Brings a step|"_s, u"push button|Moves on by itself|"_s})
        EXPECT_FALSE(has(lines, u"fault|Window|"_s + sound)) << qPrintable(out);
    window.kill();
    window.waitForFinished();
}

} // namespace
