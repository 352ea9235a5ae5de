// The main window in the running program, used as a user uses it: "Sign out" in Settings →
// Account hands over to the onboarding window at its first step with the program still
// running, the sign-in window opens in the middle of the screen, a settings file reset at
// start is told of in the window where no notification server takes the notice, a change made
// in the tray menu reaches an open Settings page, and a change the Dictionary page cannot write
// is told there and not shown as saved.
#include "BusCall.h"
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "KeychainHelper.h"
#include "PersonKeys.h"
#include "RunningProgram.h"
#include "SessionTools.h"
#include "TestEnvironment.h"
#include "TrayPanel.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

void storeSecret(const QString &key, const QString &value)
{
    QProcess tool;
    tool.start(u"secret-tool"_s, {u"store"_s, u"--label=Orvella test"_s, u"service"_s, KeychainHelper::service,
                                  u"account"_s, key});
    tool.write(value.toUtf8());
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(10'000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

int intAfter(const QString &text, const QString &label)
{
    const QRegularExpression pattern(QRegularExpression::escape(label) + u"\\s*(-?\\d+)"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -99999;
}

// Whether the program's tree holds an element named `name` (any role; the page may have it
// below the fold, and a hidden text is nameless), read until it does or the bound passes.
bool shows(const QString &name, QList<RunningProgram::Element> *tree, std::chrono::milliseconds bound = 90s)
{
    return TestEnvironment::waitFor([&] {
        *tree = RunningProgram::tree(name);
        return RunningProgram::find(*tree, {}, name) != nullptr;
    }, bound);
}

// Gives a text field of the program the keyboard focus through AT-SPI, as a screen reader user
// moves to it.
void focusField(const QString &field)
{
    QString out, err;
    ASSERT_TRUE(RunningProgram::runScript(QStringLiteral(ORVELLA_ATSPI_FOCUS), {u"Orvella"_s, field}, &out, &err, 2min))
        << qPrintable(err);
}

class MainWindowUseSessionTest : public ::testing::Test
{
protected:
    void SetUp() override { ORVELLA_REQUIRE_SESSION_DISPLAY(); }

    // The program with every service it could reach pointed at this test's fake; `waitForWindow`:
    // no tray, so the main window opens at start.
    void start(bool waitForWindow = true)
    {
        QProcessEnvironment env = RunningProgram::sessionEnvironment();
        RunningProgram::pointServicesAt(env, backend, backend);
        for (const char *name : {"ORVELLA_GOOGLE_AUTH_URL", "ORVELLA_GOOGLE_TOKEN_URL", "ORVELLA_GOOGLE_USERINFO_URL",
                                 "ORVELLA_APPLE_AUTH_URL"})
            env.insert(QString::fromLatin1(name), QString::fromStdString(backend.origin()));
        ASSERT_TRUE(program.start(env));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
        if (waitForWindow)
            ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
    }

    // Signed in with Google, onboarding done: no tray on the session, so the main window opens.
    static void seedSignedInUser()
    {
        for (const char *marker : {".onboarded", ".renamed_to_orv_v1"})
            TestEnvironment::writeFile(DataFolder::filePath(QString::fromLatin1(marker)), "1");
        ASSERT_NO_FATAL_FAILURE(storeSecret(u"google_refresh_token"_s, u"rt-signed-in"_s));
        ASSERT_NO_FATAL_FAILURE(storeSecret(u"google_user_name"_s, u"Robin Vale"_s));
    }

    FakeHttpServer backend;
    RunningProgram program;
};

TEST_F(MainWindowUseSessionTest, SignOutPressedInTheAccountSectionOpensOnboardingAtItsFirstStep)
{
    ASSERT_NO_FATAL_FAILURE(seedSignedInUser());
    ASSERT_NO_FATAL_FAILURE(start());

    QString error;
    ASSERT_TRUE(RunningProgram::press({u"Settings"_s, u"Account"_s}, &error)) << qPrintable(error);
    QList<RunningProgram::Element> tree;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        tree = RunningProgram::tree(u"Robin Vale"_s);
        return RunningProgram::find(tree, {}, u"Sign out"_s) != nullptr;
    })) << qPrintable(RunningProgram::describe(tree));
    ASSERT_TRUE(RunningProgram::press({u"Sign out"_s}, &error)) << qPrintable(error);

    // The onboarding window at its first step, the main window gone, the program running on.
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = RunningProgram::tree(u"Welcome to Orvella"_s);
        return RunningProgram::find(tree, u"heading"_s, u"Welcome to Orvella"_s) != nullptr || !program.running();
    }, 60s));
    ASSERT_TRUE(program.running()) << "the program ended at the sign-out\n" << qPrintable(program.log());
    EXPECT_TRUE(RunningProgram::find(tree, u"heading"_s, u"Welcome to Orvella"_s))
        << qPrintable(RunningProgram::describe(tree));
    EXPECT_TRUE(RunningProgram::find(tree, u"push button"_s, u"Sign in with Apple"_s))
        << qPrintable(RunningProgram::describe(tree));
    EXPECT_FALSE(RunningProgram::find(tree, {}, u"Sign out"_s)) << qPrintable(RunningProgram::describe(tree));
    EXPECT_EQ(TestEnvironment::runProgram(u"secret-tool"_s, {u"lookup"_s, u"service"_s, KeychainHelper::service,
                                                            u"account"_s, u"google_refresh_token"_s}),
              QString());
    EXPECT_TRUE(program.stop()) << qPrintable(program.log());
}

// Whether the program has a stream recording from the sound server (pactl's source outputs of
// its process).
bool recordsFromTheServer(qint64 pid)
{
    const QString outputs = TestEnvironment::runProgram(u"pactl"_s, {u"list"_s, u"source-outputs"_s});
    return outputs.contains(u"application.process.id = \"%1\""_s.arg(pid));
}

// "Sign out" while the hotkey is held: the recording ends first, its audio kept and sent
// nowhere, the microphone closed and the pill gone; the onboarding comes up with nothing
// recording behind it, and the key's release does nothing.
TEST_F(MainWindowUseSessionTest, SignOutDuringARecordingEndsItAndClosesTheMicrophone)
{
    ASSERT_NO_FATAL_FAILURE(seedSignedInUser());
    ASSERT_NO_FATAL_FAILURE(start());
    QString error;
    ASSERT_TRUE(RunningProgram::press({u"Settings"_s, u"Account"_s}, &error)) << qPrintable(error);
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        const QList<RunningProgram::Element> elements = RunningProgram::tree(u"Robin Vale"_s);
        return RunningProgram::find(elements, {}, u"Sign out"_s) != nullptr;
    }));

    ASSERT_TRUE(PersonKeys::down(u"Control_L"_s));
    const bool recording = program.waitForLog(u"[Murmo] Recording at"_s);
    const bool pressed = recording && RunningProgram::press({u"Sign out"_s}, &error);
    const bool ended = pressed && program.waitForLog(u"[Murmo] Signing out during a recording — keeping its audio in failed_recordings"_s);
    const bool closed = ended && TestEnvironment::waitFor([&] { return !recordsFromTheServer(program.pid()); });
    ASSERT_TRUE(PersonKeys::up(u"Control_L"_s));
    ASSERT_TRUE(recording) << qPrintable(program.log());
    ASSERT_TRUE(pressed) << qPrintable(error);
    EXPECT_TRUE(ended) << qPrintable(program.log());
    EXPECT_TRUE(closed) << "the microphone is still recording\n" << qPrintable(program.log());
    EXPECT_TRUE(program.log().contains(u"engine stopped, microphone released"_s)) << qPrintable(program.log());
    EXPECT_TRUE(RunningProgram::waitForNoWindow(u"Orvella pill"_s)) << "the pill is gone";
    // The onboarding took over, and the release of the key started nothing behind it.
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        const QList<RunningProgram::Element> elements = RunningProgram::tree(u"Welcome to Orvella"_s);
        return RunningProgram::find(elements, u"heading"_s, u"Welcome to Orvella"_s) != nullptr;
    }));
    EXPECT_FALSE(program.log().contains(u"[Murmo] Transcribing chunk"_s)) << qPrintable(program.log());
    EXPECT_FALSE(recordsFromTheServer(program.pid()));
    EXPECT_TRUE(backend.requests("POST", "/openai/v1/audio/transcriptions").empty()) << "nothing was sent";
    EXPECT_TRUE(program.stop()) << qPrintable(program.log());
}

TEST_F(MainWindowUseSessionTest, TheSignInWindowOpensInTheMiddleOfTheScreen)
{
    RunningProgram::seedOnboardedGuest();
    ASSERT_NO_FATAL_FAILURE(start());

    QString error;
    ASSERT_TRUE(RunningProgram::press({u"Sign in"_s}, &error)) << qPrintable(error);
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Sign in"_s)) << qPrintable(program.log());
    const QString id = RunningProgram::visibleWindows(u"Sign in"_s).value(0);
    // Where windows may go: the screen less the panels, as the window manager reports it.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int x = area.x() + (area.width() - 380) / 2, y = area.y() + (area.height() - 400) / 2;
    QString info;
    // The window manager may place the window a moment after it maps.
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        info = TestEnvironment::runProgram(u"xwininfo"_s, {u"-id"_s, id});
        return std::abs(intAfter(info, u"Absolute upper-left X:"_s) - x) <= 1
            && std::abs(intAfter(info, u"Absolute upper-left Y:"_s) - y) <= 1;
    })) << "expected " << x << "," << y << "\n" << qPrintable(info);
    EXPECT_EQ(intAfter(info, u"Width:"_s), 380) << qPrintable(info);
    EXPECT_EQ(intAfter(info, u"Height:"_s), 400) << qPrintable(info);
    EXPECT_TRUE(program.stop()) << qPrintable(program.log());
}

TEST_F(MainWindowUseSessionTest, ASettingsFileResetWithoutANotificationServerIsToldInTheWindow)
{
    RunningProgram::seedOnboardedGuest();
    TestEnvironment::writeFile(DataFolder::filePath(u"config.json"_s), "{\"playSounds\": tru");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(program.waitForLog(u"no notification server took the notice"_s)) << qPrintable(program.log());

    const QString summary = u"Your settings were reset"_s;
    QList<RunningProgram::Element> tree;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = RunningProgram::tree(summary);
        const RunningProgram::Element *shown = RunningProgram::find(tree, u"label"_s, summary);
        return shown && shown->has(u"showing"_s);
    })) << qPrintable(RunningProgram::describe(tree));
    EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [](const RunningProgram::Element &e) {
        return e.role == u"label"_s && e.name.contains(u"~/.murmo/config.json.bad"_s);
    })) << qPrintable(RunningProgram::describe(tree));

    // Closed by the user, it stays closed.
    QString error;
    ASSERT_TRUE(RunningProgram::press({u"OK"_s}, &error)) << qPrintable(error);
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = RunningProgram::tree(u"Home"_s);
        return !tree.isEmpty() && !RunningProgram::find(tree, u"label"_s, summary);
    })) << qPrintable(RunningProgram::describe(tree));
    EXPECT_TRUE(program.stop()) << qPrintable(program.log());
}

// Every store of ~/.murmo damaged at once (a byte broken in each, as a disk or an editor leaves
// it): each is set aside as it is read at start and told in the window, one notice after the
// other as the user closes them; the voice profile when Settings → Voice reads it. The home
// shows the rest as it is.
TEST_F(MainWindowUseSessionTest, EveryDamagedStoreIsToldWhenItIsRead)
{
    RunningProgram::seedOnboardedGuest();
    const struct {
        QString file;
        QByteArray damaged;
        QString summary;
    } stores[] = {
        {u"config.json"_s, "{\"play_sounds\": fals\x01}", u"Your settings were reset"_s},
        {u"stats.json"_s, "{\n    \"history\": [\n        {\"ts\": \"2025-02-01T09:00:00Z\"\x01, \"words\": 3}\n    ],\n"
                          "    \"total_words\": 3\n}\n", u"Your statistics were reset"_s},
        {u"vocabulary2.json"_s, "[{\"word\": \"Kubern\x01", u"Your dictionary was reset"_s},
        {u"snippets.json"_s, "[{\"trigger\"\x01", u"Your snippets were reset"_s},
        {u"learned_terms.json"_s, "{\"learned\": \x01}", u"Learned words were reset"_s},
        {u"term_frequency.json"_s, "{\"Kubernetes\": 2\x01}", u"Word counts were reset"_s},
        {u"voice_profile.json"_s, "{\"gender\": \"fem\x01", u"Your voice profile was reset"_s},
    };
    for (const auto &store : stores) {
        // What an earlier test of the same home kept aside would take the first backup name.
        const QFileInfo file(DataFolder::filePath(store.file));
        for (const QString &kept : file.absoluteDir().entryList({file.fileName() + u".bad*"_s}, QDir::Files | QDir::Hidden))
            QFile::remove(file.absoluteDir().filePath(kept));
        TestEnvironment::writeFile(DataFolder::filePath(store.file), store.damaged);
    }
    ASSERT_NO_FATAL_FAILURE(start());

    // Closes the notices shown one after the other, oldest first, as the user reads them.
    QStringList told;
    const auto closeNotices = [&](qsizetype until) {
        QList<RunningProgram::Element> tree;
        while (told.size() < until) {
            const RunningProgram::Element *notice = nullptr;
            const bool shown = TestEnvironment::waitFor([&] {
                tree = RunningProgram::tree(u"OK"_s);
                notice = nullptr;
                for (const RunningProgram::Element &e : tree) {
                    if (e.role == u"alert"_s && e.has(u"showing"_s) && !told.contains(e.name))
                        notice = &e;
                }
                return notice != nullptr;
            }, 90s);
            ASSERT_TRUE(shown) << "told so far: " << qPrintable(told.join(u", "_s)) << "\n"
                               << qPrintable(RunningProgram::describe(tree)) << qPrintable(program.log());
            told.append(notice->name);
            QString error;
            ASSERT_TRUE(RunningProgram::press({u"OK"_s}, &error)) << qPrintable(error);
        }
    };
    ASSERT_NO_FATAL_FAILURE(closeNotices(std::size(stores) - 1));
    ASSERT_TRUE(RunningProgram::press({u"Settings"_s, u"Voice"_s}));
    ASSERT_NO_FATAL_FAILURE(closeNotices(std::size(stores)));
    for (const auto &store : stores) {
        EXPECT_TRUE(told.contains(store.summary)) << qPrintable(store.summary) << " among " << qPrintable(told.join(u", "_s));
        EXPECT_EQ(TestEnvironment::readFile(DataFolder::filePath(store.file + u".bad"_s)), store.damaged)
            << qPrintable(store.file);
    }
    EXPECT_EQ(told.size(), qsizetype(std::size(stores))) << qPrintable(told.join(u", "_s));
    EXPECT_TRUE(program.stop()) << qPrintable(program.log());
    for (const auto &store : stores)
        QFile::remove(DataFolder::filePath(store.file + u".bad"_s));
}

} // namespace

namespace {

// A change made in the tray's menu while Settings → Writing is open shows on the page, and
// the page's own choice afterwards is stored: the window keeps no copy of the settings.
TEST_F(MainWindowUseSessionTest, AModeSwitchedInTheTrayReachesTheOpenSettingsPageAndAPickThereIsStored)
{
    RunningProgram::seedOnboardedGuest();
    const QString configPath = DataFolder::filePath(u"config.json"_s);
    TestEnvironment::writeFile(configPath, R"({"profession": "developer", "dictation_mode": "work"})");
    TrayPanel panel;
    ASSERT_TRUE(panel.start()) << "python3-dbusmock is installed by scripts/install-deps";
    ASSERT_NO_FATAL_FAILURE(start(false));

    // The window from the tray, then Settings → Writing.
    ASSERT_TRUE(panel.click(u"Open Orvella"_s)) << qPrintable(program.log());
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
    QString error;
    ASSERT_TRUE(RunningProgram::press({u"Settings"_s, u"Writing"_s}, &error)) << qPrintable(error);
    // The card's mode, as a screen reader hears it: the selected tab of "Mode".
    QList<RunningProgram::Element> tree;
    const auto modeShown = [&](const QString &mode) {
        return TestEnvironment::waitFor([&] {
            tree = RunningProgram::tree(u"Mode"_s, u"selected"_s);
            const RunningProgram::Element *tab = RunningProgram::find(tree, u"page tab"_s, mode);
            return tab && tab->has(u"selected"_s);
        }, 90s);
    };
    ASSERT_TRUE(modeShown(u"Professional"_s)) << qPrintable(RunningProgram::describe(tree));

    // The tray's switch: the open page follows.
    ASSERT_TRUE(panel.click(u"Switch to Personal"_s)) << qPrintable(program.log());
    EXPECT_TRUE(modeShown(u"Personal"_s)) << "the page kept showing the mode the tray changed\n"
                                          << qPrintable(RunningProgram::describe(tree));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return TestEnvironment::readFile(configPath).contains("\"personal\""); }));

    // Professional picked on the page: stored, shown, and the tray says so.
    ASSERT_TRUE(RunningProgram::press({u"Professional"_s}, &error)) << qPrintable(error);
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        return TestEnvironment::readFile(configPath).contains("\"dictation_mode\": \"work\"");
    })) << "the pick was not stored:\n" << TestEnvironment::readFile(configPath).toStdString();
    EXPECT_TRUE(modeShown(u"Professional"_s)) << qPrintable(RunningProgram::describe(tree));
    EXPECT_TRUE(panel.click(u"Switch to Personal"_s)) << "the tray's menu did not follow the page";
    EXPECT_TRUE(program.stop()) << qPrintable(program.log());
    QFile::remove(configPath);
}

// A meeting begun from the tray ("Meeting Mode" opens the Meetings tab, whose "Record meeting"
// starts it): while it runs, the tray's menu reads its line and "Stop Meeting Mode", which ends
// it, and the menu reads "Meeting Mode" again.
TEST_F(MainWindowUseSessionTest, ARunningMeetingShowsInTheTrayMenuWhoseStopEndsIt)
{
    RunningProgram::seedOnboardedGuest();
    TrayPanel panel;
    ASSERT_TRUE(panel.start()) << "python3-dbusmock is installed by scripts/install-deps";
    ASSERT_NO_FATAL_FAILURE(start(false));
    const QRegularExpression meetingLine(u"^Meeting: \\d+:\\d\\d \\| \\d+ segments$"_s);
    QStringList labels;
    auto menuReads = [&](bool meeting) {
        return TestEnvironment::waitFor([&] {
            labels = panel.labels();
            const bool line = labels.indexOf(meetingLine) >= 0;
            return meeting ? line && labels.contains(u"Stop Meeting Mode"_s) && !labels.contains(u"Meeting Mode"_s)
                           : !line && labels.contains(u"Meeting Mode"_s) && !labels.contains(u"Stop Meeting Mode"_s);
        }, 60s);
    };
    ASSERT_TRUE(menuReads(false)) << qPrintable(labels.join(u'\n'));

    ASSERT_TRUE(panel.click(u"Meeting Mode"_s)) << qPrintable(program.log());
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
    QString error;
    ASSERT_TRUE(RunningProgram::press({u"Record meeting"_s}, &error)) << qPrintable(error);
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting mode started"_s)) << qPrintable(program.log());
    EXPECT_TRUE(menuReads(true)) << "the tray's menu does not show the meeting\n" << qPrintable(labels.join(u'\n'));
    // Opened again later, the line tells the time the meeting has run by then.
    const QRegularExpression elapsed(u"^Meeting: (\\d+):(\\d\\d) \\| \\d+ segments$"_s);
    auto secondsShown = [&] {
        labels = panel.labelsWhenOpened();
        for (const QString &label : labels) {
            if (const QRegularExpressionMatch match = elapsed.match(label); match.hasMatch())
                return match.captured(1).toInt() * 60 + match.captured(2).toInt();
        }
        return -1;
    };
    const int first = secondsShown();
    EXPECT_GE(first, 0) << qPrintable(labels.join(u'\n'));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return secondsShown() >= first + 2; }, 60s))
        << "the meeting's line stands still\n" << qPrintable(labels.join(u'\n'));

    ASSERT_TRUE(panel.click(u"Stop Meeting Mode"_s)) << qPrintable(labels.join(u'\n'));
    EXPECT_TRUE(program.waitForLog(u"[Murmo] Meeting mode stopped"_s)) << qPrintable(program.log());
    EXPECT_TRUE(menuReads(false)) << qPrintable(labels.join(u'\n'));
    EXPECT_TRUE(program.stop()) << qPrintable(program.log());
}

// What the Dictionary page writes while its file cannot be written (a folder stands in its
// place): the page says why, nothing shows as saved, and what was typed stays, so that once the
// file can be written the same press saves it.
TEST_F(MainWindowUseSessionTest, AChangeTheDictionaryCannotWriteIsToldThereAndNotShownAsSaved)
{
    RunningProgram::seedOnboardedGuest();
    const QString vocabulary = DataFolder::filePath(u"vocabulary2.json"_s);
    const QString snippets = DataFolder::filePath(u"snippets.json"_s);
    TestEnvironment::writeFile(vocabulary, R"([{"id":"0E0B6E6C-1111-2222-3333-444455556666","word":"Kubernetes",)"
                                           R"("variants":["cooper netties"],"source":"manual","addedAt":"2025-01-02T03:04:05Z","hits":0}])");
    TestEnvironment::writeFile(snippets, R"([{"id":"0E0B6E6C-1111-2222-3333-444455556667","trigger":"my signature",)"
                                         R"("body":"Best, Ada","addedAt":"2025-01-02T03:04:05Z","hits":0}])");
    ASSERT_NO_FATAL_FAILURE(start());
    QString error;
    ASSERT_TRUE(RunningProgram::press({u"Dictionary"_s}, &error)) << qPrintable(error);
    QList<RunningProgram::Element> tree;
    ASSERT_TRUE(shows(u"Delete snippet my signature"_s, &tree)) << qPrintable(RunningProgram::describe(tree));
    ASSERT_TRUE(RunningProgram::find(tree, {}, u"Delete rule cooper netties → Kubernetes"_s))
        << qPrintable(RunningProgram::describe(tree));

    // Typed at the end of each field, a key at a time; then Tab leaves the last field, to the
    // form's button (Return presses it once the focus is seen on it, as a person looks before
    // pressing) or, for the words, out of the editor, which commits.
    struct Case {
        const char *name;
        QString file;
        QList<std::pair<QString, QString>> typed;  // field, text
        QString button;
        QString told;
        QString saved;                             // what shows once it is saved
    };
    const Case cases[] = {
        {"a rule", vocabulary, {{u"When I say"_s, u"graph ana"_s}, {u"Write"_s, u"Grafana"_s}}, u"Add"_s,
         u"Couldn't save the rule: vocabulary2.json could not be written (%1)."_s.arg(TestEnvironment::systemErrorText(EISDIR)),
         u"Delete rule graph ana → Grafana"_s},
        {"a snippet", snippets, {{u"Snippet trigger"_s, u"my address"_s}, {u"Snippet text"_s, u"1 Main St"_s}}, u"Add snippet"_s,
         u"Couldn't save the snippet: snippets.json could not be written (%1)."_s.arg(TestEnvironment::systemErrorText(EISDIR)),
         u"Delete snippet my address"_s},
        {"the words", vocabulary, {{u"Custom vocabulary"_s, u", Loki"_s}}, {},
         u"Couldn't save your words: vocabulary2.json could not be written (%1)."_s.arg(TestEnvironment::systemErrorText(EISDIR)), {}},
    };
    // Under load the accessibility bridge can hold a key back while the next one arrives, which
    // Qt then gives to the control that had the focus before the Tab: wait for the focus to move.
    const auto submit = [&tree](const Case &c) {
        ASSERT_TRUE(PersonKeys::tap(u"Tab"_s));
        if (c.button.isEmpty())
            return;
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            tree = RunningProgram::tree(c.button);
            return std::ranges::any_of(tree, [&](const RunningProgram::Element &e) {
                return e.name == c.button && e.has(u"focused"_s);
            });
        }, 90s)) << qPrintable(RunningProgram::describe(tree));
        ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray saved = TestEnvironment::readFile(c.file);
        ASSERT_TRUE(QFile::remove(c.file));
        ASSERT_TRUE(QDir().mkdir(c.file));
        for (const auto &[field, text] : c.typed) {
            ASSERT_NO_FATAL_FAILURE(focusField(field));
            ASSERT_TRUE(PersonKeys::tap(u"End"_s));
            ASSERT_TRUE(PersonKeys::type(text));
        }
        ASSERT_NO_FATAL_FAILURE(submit(c));
        EXPECT_TRUE(shows(c.told, &tree)) << qPrintable(RunningProgram::describe(tree)) << qPrintable(program.log());
        if (!c.saved.isEmpty())
            EXPECT_FALSE(RunningProgram::find(tree, {}, c.saved)) << "shown as saved\n" << qPrintable(RunningProgram::describe(tree));

        // The file writable again: leaving the last field the same way saves what was kept.
        ASSERT_TRUE(QDir(c.file).removeRecursively());
        TestEnvironment::writeFile(c.file, saved);
        ASSERT_NO_FATAL_FAILURE(focusField(c.typed.last().first));
        ASSERT_NO_FATAL_FAILURE(submit(c));
        if (!c.saved.isEmpty())
            EXPECT_TRUE(shows(c.saved, &tree)) << qPrintable(RunningProgram::describe(tree));
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            tree = RunningProgram::tree(u"Dictionary"_s);
            return !tree.isEmpty() && !RunningProgram::find(tree, {}, c.told);
        }, 90s)) << qPrintable(RunningProgram::describe(tree));
    }
    EXPECT_TRUE(program.stop()) << qPrintable(program.log());
    const QByteArray words = TestEnvironment::readFile(vocabulary);
    EXPECT_TRUE(words.contains("\"Grafana\"") && words.contains("\"Loki\"")) << words.toStdString();
    EXPECT_TRUE(TestEnvironment::readFile(snippets).contains("\"my address\""));
    for (const QString &file : {vocabulary, snippets, DataFolder::filePath(u"config.json"_s)})
        QFile::remove(file);
}

} // namespace
