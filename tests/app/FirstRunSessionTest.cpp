// The first run as a new user meets it: the program itself from an empty home, every step of
// the onboarding operated with the keyboard alone (the key tool), each control found and its
// focus read on the accessibility bus, as a screen reader would. The session's default source is
// the monitor of its sink, as on a desktop with no microphone plugged in.
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "KeychainHelper.h"
#include "MissingKeyText.h"
#include "PersonKeys.h"
#include "RunningProgram.h"
#include "SessionTools.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const std::string kGroqTranscription = "/openai/v1/audio/transcriptions";

using Element = RunningProgram::Element;

class FirstRunSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        // No microphone: the default source is the monitor of the session's sink.
        ASSERT_TRUE(runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_sink.monitor"_s}));
        // An empty home: no data folder, so no marker of an earlier run.
        QDir(DataFolder::configDir()).removeRecursively();
        backend.reply("POST", "/api/v1/event", {.status = 200, .body = "{}"});
    }

    // Starts `orvella` from this test's empty home, no speech-to-text key anywhere, every
    // service at the fakes.
    void start()
    {
        QProcessEnvironment env = RunningProgram::sessionEnvironment();
        RunningProgram::pointServicesAt(env, groq, backend);
        ASSERT_TRUE(program.start(env));
    }

    static QList<Element> tree(const QString &needle) { return RunningProgram::tree(needle); }
    static const Element *find(const QList<Element> &elements, const QString &role, const QString &name)
    {
        return RunningProgram::find(elements, role, name);
    }
    static const Element *find(QList<Element> &&, const QString &, const QString &) = delete;   // see RunningProgram
    static QString describe(const QList<Element> &elements) { return RunningProgram::describe(elements); }

    bool key(const QString &name) { return stepKeys.press(name); }
    PersonKeys::StepKeys stepKeys;

    // Waits for the control to be enabled, moves the keyboard focus onto it with Tab (the
    // way a user without a mouse does) and presses Return on it.
    void press(const QString &role, const QString &name)
    {
        QList<Element> elements;
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            elements = tree(name);
            const Element *e = find(elements, role, name);
            return e && e->states.contains(u"enabled"_s);
        }, 30s)) << "no enabled " << role.toStdString() << " \"" << name.toStdString() << "\"\n"
                 << describe(elements).toStdString();
        for (int tabs = 0;; ++tabs) {
            const Element *e = find(elements, role, name);
            if (e && e->states.contains(u"focused"_s))
                break;
            ASSERT_LT(tabs, 25) << "Tab never reached \"" << name.toStdString() << "\"\n" << describe(elements).toStdString();
            ASSERT_TRUE(key(u"Tab"_s));
            elements = tree(name);
        }
        ASSERT_TRUE(key(u"Return"_s));
    }

    // Waits until the step titled `title` is on screen with the keyboard focus on its first
    // control, `role` `name`.
    void arriveAt(const QString &title, const QString &role, const QString &name)
    {
        QList<Element> elements;
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            elements = tree(title);
            return find(elements, u"heading"_s, title) != nullptr;
        }, 40s)) << "never reached \"" << title.toStdString() << "\"\n" << describe(tree(u"Orvella"_s)).toStdString() << "\n"
                 << program.log().toStdString();
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            elements = tree(title);
            const Element *e = find(elements, role, name);
            return e && e->states.contains(u"focused"_s);
        }, 20s)) << "\"" << title.toStdString() << "\" arrived without the focus on \"" << name.toStdString()
                 << "\"\n" << describe(elements).toStdString();
        expectFocusShowing(elements);
    }

    // The focused element, if any, is on screen (never a hidden control).
    static void expectFocusShowing(const QList<Element> &elements)
    {
        for (const Element &e : elements) {
            if (e.states.contains(u"focused"_s) && e.role != u"frame"_s)
                EXPECT_TRUE(e.states.contains(u"showing"_s)) << "focus on a hidden " << e.role.toStdString() << " \""
                                                            << e.name.toStdString() << "\"";
        }
    }

    // Steps 0 to 4: guest, welcome, Auto-detect, and the permissions step with no microphone.
    void walkToPractice()
    {
        QList<Element> elements;
        ASSERT_NO_FATAL_FAILURE(arriveAt(u"Welcome to Orvella"_s, u"push button"_s, u"Sign in with Apple"_s));
        ASSERT_NO_FATAL_FAILURE(press(u"push button"_s, u"Continue without an account"_s));
        ASSERT_NO_FATAL_FAILURE(arriveAt(u"Talk, and it types."_s, u"push button"_s, u"Let’s go"_s));
        ASSERT_NO_FATAL_FAILURE(press(u"push button"_s, u"Let’s go"_s));
        ASSERT_NO_FATAL_FAILURE(arriveAt(u"Pick your language"_s, u"radio button"_s, u"Auto-detect"_s));
        ASSERT_NO_FATAL_FAILURE(press(u"radio button"_s, u"Auto-detect"_s));

        ASSERT_NO_FATAL_FAILURE(arriveAt(u"Two quick permissions"_s, u"push button"_s, u"Turn on Microphone"_s));
        // The card says what it found: no microphone yet, and how to add one.
        const QString noMicrophone =
            u"No microphone found yet. Connect a microphone and choose it as the input device in your sound settings."_s;
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            elements = tree(noMicrophone);
            return find(elements, u"label"_s, noMicrophone) != nullptr;
        }, 20s)) << describe(elements).toStdString();
        // The accessibility bus of the session may be off: the user switches it on here.
        elements = tree(u"Two quick permissions"_s);
        if (find(elements, u"push button"_s, u"Turn on Accessibility"_s))
            ASSERT_NO_FATAL_FAILURE(press(u"push button"_s, u"Turn on Accessibility"_s));
        ASSERT_NO_FATAL_FAILURE(press(u"push button"_s, u"Continue without a microphone"_s));
        ASSERT_NO_FATAL_FAILURE(arriveAt(u"Give it a try"_s, u"link"_s, u"Skip for now"_s));
        // What to say is on the bus.
        elements = tree(u"Try saying"_s);
        EXPECT_TRUE(find(elements, u"label"_s, u"Try saying"_s)) << describe(elements).toStdString();
        EXPECT_TRUE(std::any_of(elements.begin(), elements.end(), [](const Element &e) {
            return e.role == u"label"_s && e.name.startsWith(u"“"_s) && e.name.endsWith(u"”"_s);
        })) << "the sentence to read is not on the bus\n" << describe(elements).toStdString();
    }

    // The main window, as it stands in for a missing tray: its sidebar offers the quit.
    bool mainWindowShown()
    {
        return TestEnvironment::waitFor([&] {
            const QList<Element> elements = tree(u"Quit Orvella"_s);
            const Element *quit = find(elements, u"push button"_s, u"Quit Orvella"_s);
            return quit && quit->has(u"showing"_s);
        }, 60s);
    }

    // Steps 5 to 10 once the practice step is there: every optional step skipped, then "Start
    // dictating", which ends the onboarding.
    void walkFromPracticeToTheEnd()
    {
        ASSERT_NO_FATAL_FAILURE(press(u"link"_s, u"Skip for now"_s));
        ASSERT_NO_FATAL_FAILURE(arriveAt(u"Teach it your voice"_s, u"link"_s, u"Skip for now"_s));
        ASSERT_NO_FATAL_FAILURE(press(u"link"_s, u"Skip for now"_s));
        ASSERT_NO_FATAL_FAILURE(arriveAt(u"Everything you need"_s, u"push button"_s, u"Continue"_s));
        ASSERT_NO_FATAL_FAILURE(press(u"push button"_s, u"Continue"_s));
        ASSERT_NO_FATAL_FAILURE(arriveAt(u"Stay in the loop"_s, {}, u"Email"_s));
        ASSERT_NO_FATAL_FAILURE(press(u"link"_s, u"Skip"_s));
        ASSERT_NO_FATAL_FAILURE(arriveAt(u"You’re all set!"_s, u"push button"_s, u"Start dictating"_s));
        ASSERT_NO_FATAL_FAILURE(press(u"push button"_s, u"Start dictating"_s));
    }

    QTemporaryDir dir;
    FakeHttpServer backend;
    FakeHttpServer groq;
    RunningProgram program;
};

TEST_F(FirstRunSessionTest, WithoutAMicrophoneEveryStepByKeyboardReachesReady)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(walkToPractice());
    ASSERT_NO_FATAL_FAILURE(walkFromPracticeToTheEnd());

    EXPECT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << program.log().toStdString();
    // No tray on the session: the main window stands in for it.
    EXPECT_TRUE(mainWindowShown()) << program.log().toStdString();
    EXPECT_TRUE(QFile::exists(DataFolder::filePath(u".onboarded"_s)));
    // A new installation has no permissions of the former name to get back: the renaming
    // prompt is recorded as handled, and does not open (it would, as nothing records from a
    // microphone here).
    EXPECT_TRUE(QFile::exists(DataFolder::filePath(u".renamed_to_orv_v1"_s)));
    const QString renamed = u"We renamed Murmo to Orvella"_s;
    const QList<Element> elements = tree(renamed);
    EXPECT_FALSE(std::any_of(elements.begin(), elements.end(), [&](const Element &e) { return e.name == renamed; }))
        << describe(elements).toStdString();
}

// Every way the onboarding ends leads where the first start's does: after a sign-out, the
// onboarding run again to its end (for an onboarded user, the sign-in) shows the main window on
// a desktop without a tray (the program would otherwise run on with no window at all).
TEST_F(FirstRunSessionTest, TheOnboardingAfterASignOutEndsInTheMainWindowWithoutATray)
{
    for (const char *marker : {".onboarded", ".renamed_to_orv_v1"})
        TestEnvironment::writeFile(DataFolder::filePath(QString::fromLatin1(marker)), "1");
    KeychainHelper::save(u"google_refresh_token"_s, u"rt-signed-in"_s);
    KeychainHelper::save(u"google_user_name"_s, u"Robin Vale"_s);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << program.log().toStdString();
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << program.log().toStdString();

    QString error;
    ASSERT_TRUE(RunningProgram::press({u"Settings"_s, u"Account"_s}, &error)) << qPrintable(error);
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        const QList<Element> elements = tree(u"Robin Vale"_s);
        return find(elements, {}, u"Sign out"_s) != nullptr;
    }));
    ASSERT_TRUE(RunningProgram::press({u"Sign out"_s}, &error)) << qPrintable(error);

    // An onboarded user's onboarding ends at the sign-in: here as a guest.
    ASSERT_NO_FATAL_FAILURE(arriveAt(u"Welcome to Orvella"_s, u"push button"_s, u"Sign in with Apple"_s));
    ASSERT_NO_FATAL_FAILURE(press(u"push button"_s, u"Continue without an account"_s));
    EXPECT_TRUE(mainWindowShown()) << "no window at all after the onboarding\n" << program.log().toStdString();
    EXPECT_TRUE(program.running());
    EXPECT_TRUE(program.stop()) << program.log().toStdString();
}

// A newcomer who starts the program before storing a key: the practice card and the log say
// that a speech-to-text key is needed and how to add one, and nothing is sent anywhere.
TEST_F(FirstRunSessionTest, WithoutAKeyThePracticeCardAndTheLogNameIt)
{
    const QString speech = dir.filePath(u"speech.wav"_s);
    ASSERT_TRUE(runTool(u"espeak-ng"_s, {u"-w"_s, speech, u"The quick brown fox jumps over the lazy dog"_s}));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(walkToPractice());
    // A microphone is plugged in for the practice: the session's, which hears its sink.
    ASSERT_TRUE(runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_mic"_s}));

    // Left Control held in the step's window while the speech plays into the microphone.
    const int before = program.logCount(u"[Murmo] Recording at"_s);
    ASSERT_TRUE(PersonKeys::down(u"Control_L"_s));
    const bool recording = TestEnvironment::waitFor([&] { return program.logCount(u"[Murmo] Recording at"_s) > before; });
    const bool played = recording && runTool(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, speech}, nullptr, 30s);
    ASSERT_TRUE(PersonKeys::up(u"Control_L"_s));
    ASSERT_TRUE(recording) << program.log().toStdString();
    ASSERT_TRUE(played);

    // The card's hint is an alert, read out as it appears.
    const QString help = missingSpeechKeyText(SpeechKey::Groq);
    QList<Element> elements;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        elements = tree(help);
        return find(elements, u"alert"_s, help) != nullptr;
    }, 60s)) << describe(elements).toStdString() << "\n" << program.log().toStdString();
    EXPECT_TRUE(program.log().contains(u"[Murmo] ERROR: Practice transcription failed: noAPIKey\n"_s)) << program.log().toStdString();
    EXPECT_TRUE(program.log().contains(u"[Murmo] ERROR: "_s + help + u"\n"_s)) << program.log().toStdString();
    EXPECT_TRUE(groq.requests("POST", kGroqTranscription).empty());
}

} // namespace
