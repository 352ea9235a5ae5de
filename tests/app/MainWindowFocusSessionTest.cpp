// Where the keyboard is in the main window of the running program, as a person meets it: a text
// selected with the mouse (Home's footer, a History entry, a transcript line) is still copied by
// Ctrl+C after the user went to another window and came back (Alt+Tab through the window
// manager), each screen the Meetings tab swaps in on
// Return (a saved meeting, its deletion, a recording started and stopped) takes the focus on a
// control of its own, and a control that goes on Return (the calendar line's "Turn on", the
// delete button of the Dictionary's only rule) hands the focus on, read over the accessibility
// bus as a screen reader reads it.
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "MeetingSessionTools.h"
#include "PersonKeys.h"
#include "RunningProgram.h"
#include "SessionClipboard.h"
#include "SessionTools.h"
#include "TestEnvironment.h"
#include "TestWindow.h"
#include "WalkedHome.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace MeetingSession;

namespace {

QString element(const QStringList &arguments)
{
    QString out, err;
    if (!RunningProgram::runScript(QStringLiteral(ORVELLA_ATSPI_ELEMENT), arguments, &out, &err, 2min))
        return u"(none: "_s + err.trimmed() + u")"_s;
    return out.trimmed();
}

// The role and name of the element that has the keyboard focus ("push button|Stop").
QString focused()
{
    return element({u"focused"_s, u"Orvella"_s});
}

// Gives the control named `name` the keyboard focus, as a screen reader user moves to it.
void focus(const QString &name)
{
    QString out, err;
    ASSERT_TRUE(RunningProgram::runScript(QStringLiteral(ORVELLA_ATSPI_ELEMENT), {u"focus"_s, u"Orvella"_s, name},
                                          &out, &err, 2min))
        << qPrintable(err);
}

// The focus, once it is on an element named `name`; else what has it.
std::string focusOn(const QString &name)
{
    QString now;
    TestEnvironment::waitFor([&] {
        now = focused();
        return now.section(u'|', 1) == name;
    }, 30s);
    return now.section(u'|', 1).toStdString();
}

// The focus is on a control of the page, not on the sidebar, a bare frame or nothing.
bool onAControl(const QString &focus)
{
    static const QStringList sidebar{u"Home"_s, u"History"_s, u"Meetings"_s, u"Dictionary"_s, u"Settings"_s};
    const QString name = focus.section(u'|', 1);
    return focus.contains(u'|') && !name.isEmpty() && !sidebar.contains(name) && !focus.startsWith(u"frame|"_s);
}

// The name of the element whose name begins with `begins` (the last of them; shown, or below
// the fold of its list), once there is one; empty when none is within a minute.
QString nameBeginning(const QString &begins)
{
    QString name;
    TestEnvironment::waitFor([&] {
        for (const RunningProgram::Element &e : RunningProgram::tree(u"Orvella"_s))
            if (e.name.startsWith(begins))
                name = e.name;
        return !name.isEmpty();
    }, 60s);
    return name;
}

// A meeting ("Long talk") whose notes are longer than a screenful: their head in place, the
// whole of them in the reader ("Show all (2… characters)").
void writeLongNotes(const QString &meetings)
{
    TestEnvironment::writeFile(
        meetings + u"/meeting_2026-03-09_15-00-00.md"_s,
        "# Long talk\n\n**Date:** Mar 9, 2026, 3:00 PM  \n**Duration:** 1:10  \n\n## My Notes\n\n"
            + QByteArray("Filler words of the long notes. ").repeated(62)
            + "Words only the reader shows, at the end of the long notes.\n\n## Transcript\n\n"
              "**[0:00] Speaker 1:** A short line.\n\n\n<!-- MURMO_META\nsubject: Long talk\nduration: 1:10\n"
              "segments: 1\nspeakers: 1\ntemplate: general\nmode: meeting\nMURMO_META -->\n");
}

QString activeWindow()
{
    QByteArray id;
    runTool(u"xdotool"_s, {u"getactivewindow"_s}, &id);
    return QString::fromUtf8(id).trimmed();
}

// The session's visible windows, the active one marked: where Alt+Tab could have gone.
QString windowsShown()
{
    QByteArray ids;
    runTool(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u""_s}, &ids);
    const QString active = activeWindow();
    QString said;
    for (const QString &id : QString::fromUtf8(ids).split(u'\n', Qt::SkipEmptyParts)) {
        QByteArray title;
        runTool(u"xdotool"_s, {u"getwindowname"_s, id}, &title);
        said += (id == active ? u"* "_s : u"  "_s) + id + u' ' + QString::fromUtf8(title).trimmed() + u'\n';
    }
    return said;
}

class MainWindowFocusSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        meetings = seedGuestWithoutMeetings();
        ASSERT_TRUE(QDir().mkpath(meetings));
    }

    void start()
    {
        // A key the program keeps from a control is in the log a failure prints, with why.
        QProcessEnvironment env = RunningProgram::sessionEnvironment();
        ASSERT_TRUE(program.start(env, QProcess::MergedChannels));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
        ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s));
    }

    // Meetings, the meeting of writeLongNotes(), and its notes' "Show all", pressed as a user
    // presses them.
    void openTheLongNotesReader()
    {
        ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s}));
        const QString row = meetingRow(u"Long talk"_s);
        ASSERT_FALSE(row.isEmpty());
        ASSERT_NO_FATAL_FAILURE(press({row}));
        const QString showAll = nameBeginning(u"Show all (2"_s);
        ASSERT_FALSE(showAll.isEmpty());
        ASSERT_NO_FATAL_FAILURE(press({showAll}));
    }

    QString meetings;
    RunningProgram program;
};

} // namespace

// A text selected by a drag of the mouse (Home's footer, a History entry's text, a saved
// meeting's transcript line, a block in the reader of a meeting's long notes); the user goes to
// another window and comes back with Alt+Tab, then presses Ctrl+C at a person's pace: the
// selection is what the clipboard holds.
TEST_F(MainWindowFocusSessionTest, ASelectionIsCopiedAfterTheWindowWasLeftAndEntered)
{
    WalkedHome::seed({.rules = 0, .snippets = 0, .meetings = 1, .linesPerMeeting = 3});
    writeLongNotes(meetings);
    TestWindow other;
    ASSERT_TRUE(other.start()) << qPrintable(other.error());
    ASSERT_NO_FATAL_FAILURE(start());
    struct Selection
    {
        QStringList way;  // pressed to bring the text up (ending in *: the meeting row, in +: the
                          // element, whose name begins so)
        QString element;  // the part of the name of the element that shows it
        int left;         // where the drag begins, from the element's left edge
        int right;        // where it ends, from the element's right edge (beyond it above 0)
        int line;         // its line, from the element's top (from its bottom when below 0)
        QByteArray text;  // what the copy holds
    };
    const Selection selections[] = {
        {{}, u"Need help? support@orvella.app"_s, 2, 10, 0, "support@orvella.app"},
        // The row's time takes 88 px before its text; the text shows its first line on top.
        {{u"History"_s}, u"Dictation number 39 of the day"_s, 92, -60, 18, "Dictation number 39"},
        // The line's text is under its speaker's name, right of the initial (84 px in).
        {{u"Meetings"_s, u"Budget review 0*"_s}, u"Line 0 of the budget review."_s, 85, -40, -20,
         "Line 0 of the budget review"},
        // The reader of long notes (a list of blocks): its last block, one line from its left.
        {{u"Back to Meetings"_s, u"Long talk*"_s, u"Show all (2+"_s}, u"at the end of the long notes."_s, 2, -200, 0,
         "the end of the long notes"},
    };
    for (const Selection &selection : selections) {
        SCOPED_TRACE(selection.element.toStdString());
        for (const QString &name : selection.way) {
            if (name.endsWith(u'+')) {
                const QString named = nameBeginning(name.chopped(1));
                ASSERT_FALSE(named.isEmpty()) << qPrintable(name);
                ASSERT_NO_FATAL_FAILURE(press({named}));
            } else if (name.endsWith(u'*')) {
                const QString row = meetingRow(name.chopped(1));
                ASSERT_FALSE(row.isEmpty());
                ASSERT_NO_FATAL_FAILURE(press({row}));
            } else {
                ASSERT_NO_FATAL_FAILURE(press({name}));
            }
        }
        QString name;
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            for (const RunningProgram::Element &e : RunningProgram::tree(u"Orvella"_s))
                if (e.name.contains(selection.element) && e.has(u"showing"_s))
                    name = e.name;
            return !name.isEmpty();
        }, 60s));
        const QStringList box = element({u"place"_s, u"Orvella"_s, name}).split(u' ');
        ASSERT_EQ(box.size(), 4) << qPrintable(box.join(u' '));
        const int x = box[0].toInt() + selection.left, width = box[2].toInt() - selection.left + selection.right;
        const int y = selection.line == 0 ? box[1].toInt() + box[3].toInt() / 2
            : selection.line > 0        ? box[1].toInt() + selection.line
                                        : box[1].toInt() + box[3].toInt() + selection.line;
        xclipSet("the old clipboard");

        ASSERT_TRUE(runTool(u"xdotool"_s, {u"mousemove"_s, u"--sync"_s, QString::number(x), QString::number(y)}));
        PersonKeys::rest(300ms);  // a History row makes its text selectable while the pointer is over it
        ASSERT_TRUE(runTool(u"xdotool"_s, {u"mousedown"_s, u"1"_s}));
        for (int step = 1; step <= 8; ++step) {
            PersonKeys::rest(40ms);
            runTool(u"xdotool"_s, {u"mousemove"_s, QString::number(x + width * step / 8), QString::number(y)});
        }
        ASSERT_TRUE(runTool(u"xdotool"_s, {u"mouseup"_s, u"1"_s}));
        const QString orvella = activeWindow();

        ASSERT_TRUE(PersonKeys::press(u"alt+Tab"_s));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return activeWindow() == other.windowId(); }, 30s))
            << "the other window (" << qPrintable(other.windowId()) << ") did not come up:\n"
            << qPrintable(windowsShown()) << qPrintable(program.log().right(2000));
        PersonKeys::rest(500ms);
        ASSERT_TRUE(PersonKeys::press(u"alt+Tab"_s));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return activeWindow() == orvella; }, 30s))
            << "Orvella's window (" << qPrintable(orvella) << ") did not come back:\n" << qPrintable(windowsShown());
        PersonKeys::rest(500ms);

        ASSERT_TRUE(PersonKeys::chord(u"Control_L"_s, u"c"_s));
        QByteArray copied;
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            copied = xclipGet();
            return copied.contains(selection.text);
        }, 10s)) << "the clipboard holds: " << copied.toStdString() << "; the focus is on " << qPrintable(focused());
    }
    EXPECT_TRUE(program.stop());
}

// "Just a transcript" recorded live: the first piece of the flowing transcript selected with a
// drag of the mouse stays selected while two more pieces arrive after it, and Ctrl+C pressed
// then copies it.
TEST_F(MainWindowFocusSessionTest, ASelectionInTheFlowingTranscriptLastsWhileTextArrives)
{
    // The service hears the pieces the test gives it, and nothing (no line) meanwhile.
    FakeHttpServer speech;
    const auto hear = [&](const QString &piece) {
        speech.reply("POST", "/openai/v1/audio/transcriptions", {.body = R"({"text":")" + piece.toStdString() + R"("})"});
    };
    const QString first = u"Alpha bravo charlie delta echo"_s;
    hear(first);
    hear({});
    // No pill: it floats over every window, and over the line the drag goes to where the
    // window manager puts the window under it.
    TestEnvironment::writeFile(DataFolder::filePath(u"config.json"_s), R"({"show_overlay": false})");
    QProcessEnvironment env = RunningProgram::sessionEnvironment();
    RunningProgram::pointServicesAt(env, speech, speech);
    env.remove(u"ORVELLA_BACKEND_URL"_s);
    env.insert(u"GROQ_API_KEY"_s, u"groq-key"_s);
    ASSERT_TRUE(program.start(env, QProcess::MergedChannels));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s, u"Options"_s, u"Notes"_s, u"Just a transcript"_s}));
    ASSERT_NO_FATAL_FAILURE(press({u"Record meeting"_s}));
    ASSERT_TRUE(program.waitForLog(u"]: '"_s + first)) << qPrintable(program.log());

    // The drag over the first line, from its start to past its end, placed within the window;
    // the selection it makes is offered to a middle click too.
    const QStringList windows = RunningProgram::visibleWindows(u"Orvella"_s);
    ASSERT_EQ(windows.size(), 1);
    xclipSet("the old clipboard");
    // The window in front with the keyboard, as under a user's hands (a click that only raises
    // a window behind others is not a drag).
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, windows.first()}));
    PersonKeys::rest(500ms);
    QByteArray primary;
    {
        const QStringList box = element({u"inside"_s, u"Orvella"_s, first}).split(u' ');
        ASSERT_EQ(box.size(), 4) << qPrintable(box.join(u' '));
        const int x = box[0].toInt() + 1, y = box[1].toInt() + 10, right = box[0].toInt() + box[2].toInt() - 20;
        const auto pointAt = [&](int px) {
            return runTool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, windows.first(), QString::number(px), QString::number(y)});
        };
        ASSERT_TRUE(pointAt(x));
        ASSERT_TRUE(runTool(u"xdotool"_s, {u"mousedown"_s, u"1"_s}));
        for (int step = 1; step <= 8; ++step) {
            PersonKeys::rest(40ms);
            pointAt(x + (right - x) * step / 8);
        }
        ASSERT_TRUE(runTool(u"xdotool"_s, {u"mouseup"_s, u"1"_s}));
        TestEnvironment::waitFor([&] {
            primary.clear();
            runTool(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"primary"_s}, &primary);
            return primary == first.toUtf8();
        }, 5s);
    }
    ASSERT_EQ(primary.toStdString(), first.toStdString())
        << "the drag selected nothing: " << qPrintable(RunningProgram::describe(RunningProgram::tree(first)));

    // Two more pieces arrive; then Ctrl+C, at a person's pace.
    hear(u"Foxtrot golf hotel"_s);
    hear(u"India juliet kilo"_s);
    hear({});
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        return element({u"place"_s, u"Orvella"_s, first + u" Foxtrot golf hotel India juliet kilo"_s}).split(u' ').size() == 4;
    }, 60s)) << qPrintable(program.log());
    PersonKeys::rest(500ms);
    ASSERT_TRUE(PersonKeys::chord(u"Control_L"_s, u"c"_s));
    QByteArray copied;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        copied = xclipGet();
        return copied == first.toUtf8();
    }, 10s)) << "the clipboard holds: " << copied.toStdString() << "; the focus is on " << qPrintable(focused());
    EXPECT_TRUE(program.stop());
}

// The reader of long notes open with nothing selected; the user goes to another window and
// comes back with Alt+Tab: the keys stay in the reader, never behind it on the sidebar.
TEST_F(MainWindowFocusSessionTest, TheReaderKeepsTheFocusAfterTheWindowWasLeftAndEntered)
{
    writeLongNotes(meetings);
    TestWindow other;
    ASSERT_TRUE(other.start()) << qPrintable(other.error());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openTheLongNotesReader());
    QStringList box;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        box = element({u"place"_s, u"Orvella"_s, u"Words only the reader shows, at the end of the long notes."_s}).split(u' ');
        return box.size() == 4;
    }, 60s)) << "the reader did not open: " << qPrintable(box.join(u' '));
    const QString inReader = focused();
    // A click on the reader's text brings the window up, as a person's does.
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"mousemove"_s, u"--sync"_s, QString::number(box[0].toInt() + 20),
                                       QString::number(box[1].toInt() + box[3].toInt() / 2)}));
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"click"_s, u"1"_s}));
    QString orvella;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        orvella = activeWindow();
        return !orvella.isEmpty() && orvella != other.windowId();
    }, 30s));
    PersonKeys::rest(500ms);

    ASSERT_TRUE(PersonKeys::press(u"alt+Tab"_s));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return activeWindow() == other.windowId(); }, 30s));
    PersonKeys::rest(500ms);
    ASSERT_TRUE(PersonKeys::press(u"alt+Tab"_s));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return activeWindow() == orvella; }, 30s));
    PersonKeys::rest(1s);
    EXPECT_EQ(focused().toStdString(), inReader.toStdString());
    EXPECT_TRUE(program.stop());
}

// "Show all" under a meeting's long notes, pressed as a screen reader presses it: the reader
// opens with the focus in a dialog named by its heading, which a screen reader says first.
TEST_F(MainWindowFocusSessionTest, TheReaderOpensOnADialogNamedByItsHeading)
{
    writeLongNotes(meetings);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openTheLongNotesReader());
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        return element({u"place"_s, u"Orvella"_s, u"Close"_s}).split(u' ').size() == 4;
    }, 60s)) << "the reader did not open";
    EXPECT_EQ(focusOn(u"Your notes"_s), "Your notes");
    EXPECT_TRUE(focused().startsWith(u"dialog|"_s)) << qPrintable(focused());
    EXPECT_TRUE(program.stop());
}

// Settings → Voice without a profile: Return on "Set up voice profile" opens the run; the run
// records the first profile and ends (closed by the window manager, its Cancel). The opener has
// given way to the profile's summary: its "Re-record" has the focus, not the sidebar.
TEST_F(MainWindowFocusSessionTest, TheFirstVoiceProfileHandsTheFocusToReRecord)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(press({u"Settings"_s, u"Voice"_s}));
    ASSERT_NO_FATAL_FAILURE(focus(u"Set up voice profile"_s));
    PersonKeys::rest(500ms);
    const QString home = activeWindow();
    ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !activeWindow().isEmpty() && activeWindow() != home; }, 60s))
        << "the run did not come up:\n" << qPrintable(windowsShown());
    PersonKeys::rest(500ms);
    // What the run's recording writes at its end.
    TestEnvironment::writeFile(DataFolder::filePath(u"voice_profile.json"_s),
                               R"({"gender":"female","genderConfidence":0.38,"pitchMedian":182.7,"pitchP10":150.0,)"
                               R"("pitchP90":210.0,"energyMedian":0.05,"energyP25":0.03,"energyP75":0.08,)"
                               R"("centroidMedian":1500.0,"centroidStd":300.0,"accent":"American English"})");
    ASSERT_TRUE(PersonKeys::press(u"alt+F4"_s));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return activeWindow() == home; }, 60s)) << qPrintable(windowsShown());
    EXPECT_EQ(focusOn(u"Re-record"_s), "Re-record");
    EXPECT_TRUE(program.stop());
}

// Return on each meetings screen's control that swaps the screen: the new screen's control has
// the focus, never the sidebar or nothing.
TEST_F(MainWindowFocusSessionTest, EveryMeetingsScreenTakesTheFocusOnReturn)
{
    TestEnvironment::writeFile(
        meetings + u"/meeting_2026-03-02_15-00-00.md"_s,
        "# Budget review\n\n**Date:** Mar 2, 2026, 3:00 PM  \n**Duration:** 12:10  \n\n## Transcript\n\n"
        "**[0:00] Speaker 1:** We go over the budget for the next quarter.\n\n"
        "\n<!-- MURMO_META\nsubject: Budget review\nduration: 12:10\nsegments: 1\nspeakers: 1\n"
        "template: general\nmode: meeting\nMURMO_META -->\n");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s}));
    const QString row = meetingRow(u"Budget review, "_s);
    ASSERT_FALSE(row.isEmpty()) << qPrintable(program.log());

    // Each Return comes as a person's does, a moment after the focus came: one within 400 ms of
    // the key that brought the screen is kept from it as a double press.
    // A recent meeting opens on its first control.
    ASSERT_NO_FATAL_FAILURE(focus(row));
    PersonKeys::rest(500ms);
    ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    EXPECT_EQ(focusOn(u"Back to Meetings"_s), "Back to Meetings");

    // Its deletion: the confirmation's "Delete", then the meetings' first control.
    ASSERT_NO_FATAL_FAILURE(focus(u"Delete this meeting"_s));
    PersonKeys::rest(500ms);
    ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    ASSERT_EQ(focusOn(u"Delete"_s), "Delete");
    PersonKeys::rest(500ms);
    ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return QDir(meetings).entryList({u"*.md"_s}, QDir::Files).isEmpty(); }));
    EXPECT_EQ(focusOn(u"Record meeting"_s), "Record meeting");

    // A recording: "Stop" has the focus; stopped, a control of the next screen.
    ASSERT_NO_FATAL_FAILURE(focus(u"Record meeting"_s));
    PersonKeys::rest(500ms);
    ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting mode started"_s)) << qPrintable(program.log());
    EXPECT_EQ(focusOn(u"Stop"_s), "Stop");
    PersonKeys::rest(1s);
    ASSERT_NO_FATAL_FAILURE(focus(u"Stop"_s));
    ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    // The next screen (the review, or the meetings' home when nothing was heard) has it.
    QString after;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        after = focused();
        return after.contains(u'|') && after.section(u'|', 1) != u"Stop"_s;
    }, 30s)) << qPrintable(after);
    for (const QString &lost : {u"Home"_s, u"History"_s, u"Meetings"_s, u"Dictionary"_s, u"Settings"_s, u""_s})
        EXPECT_NE(after.section(u'|', 1), lost) << qPrintable(after);
    EXPECT_FALSE(after.startsWith(u"frame|"_s)) << qPrintable(after);
    EXPECT_TRUE(program.stop());
}

// Return on the calendar line's "Turn on": the line goes once the setting is saved, and the
// focus goes on to a control of the screen, also after the line went.
TEST_F(MainWindowFocusSessionTest, TurningOnTheCalendarLineLeavesTheFocusOnTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s}));
    ASSERT_NO_FATAL_FAILURE(focus(u"Turn on"_s));
    PersonKeys::rest(500ms);
    ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    QString after;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        after = focused();
        return onAControl(after) && !after.endsWith(u"|Turn on"_s) && !after.endsWith(u"|Turned on"_s);
    }, 30s)) << qPrintable(after);
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        // Its text found nowhere within the script's 30 s.
        return element({u"place"_s, u"Orvella"_s, u"Show your calendar meetings here"_s}).startsWith(u"(none"_s);
    }, 120s)) << "the calendar line stayed";
    after = focused();
    EXPECT_TRUE(onAControl(after)) << qPrintable(after);
    EXPECT_TRUE(program.stop());
}

// The Dictionary reached by a click on its sidebar row: the row has the focus (a Return stays
// on the page). Return on the delete button of its only rule: the rule goes and the focus goes
// to the form's first field, where the next rule is written.
TEST_F(MainWindowFocusSessionTest, DeletingTheOnlyRuleLeavesTheFocusInTheForm)
{
    const QString vocabulary = DataFolder::filePath(u"vocabulary2.json"_s);
    TestEnvironment::writeFile(vocabulary, R"([{"id":"0E0B6E6C-1111-2222-3333-444455556666","word":"Kubernetes",)"
                                           R"("variants":["cooper netties"],"source":"manual","addedAt":"2025-01-02T03:04:05Z","hits":0}])");
    ASSERT_NO_FATAL_FAILURE(start());
    const QStringList box = element({u"place"_s, u"Orvella"_s, u"Dictionary"_s}).split(u' ');
    ASSERT_EQ(box.size(), 4) << qPrintable(box.join(u' '));
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"mousemove"_s, u"--sync"_s, QString::number(box[0].toInt() + box[2].toInt() / 2),
                                       QString::number(box[1].toInt() + box[3].toInt() / 2)}));
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"click"_s, u"1"_s}));
    EXPECT_EQ(focusOn(u"Dictionary"_s), "Dictionary");
    PersonKeys::rest(500ms);
    ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    ASSERT_NO_FATAL_FAILURE(focus(u"Delete rule cooper netties \u2192 Kubernetes"_s));
    PersonKeys::rest(500ms);
    ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        return !TestEnvironment::readFile(vocabulary).contains("cooper netties");
    }, 30s)) << "the rule was not deleted";
    EXPECT_EQ(focusOn(u"When I say"_s), "When I say");
    EXPECT_TRUE(program.stop());
}
