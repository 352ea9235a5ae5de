// A home whose files cannot be written, walked in the running program as a user walks it: each of
// the user's files in ~/.murmo in turn has its path taken by a folder, then is put back read-only,
// and every control that writes it is pressed through its real route (AT-SPI presses, keys typed
// at a person's pace, the hotkey held while speech plays). A write that fails is told on its page
// as an alert, and nothing is shown as kept; the same press saves it once the file can be written,
// and a read-only file is written as any other (the store replaces it). What a dictation writes
// has no page: an obstacle in a store's place is set aside and the user told, and the dictation is
// kept whole; a read-only data folder costs the History its entries, told once, and nothing
// stored. Every "cannot write" line of the log is matched by an alert.
#include "AlertWatch.h"
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "PersonKeys.h"
#include "RunningProgram.h"
#include "SessionTools.h"
#include "Stats.h"
#include "TestEnvironment.h"
#include "TestWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <functional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

const QString kSettingsFailed = u"Couldn't save settings"_s;
const QString kCannotWrite = u"ERROR: cannot write "_s;

QString storePath(const QString &name)
{
    return DataFolder::filePath(name);
}

bool isFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

// The file was written since it was made read-only: the store replaced it with a file of its own.
bool rewrittenSinceReadOnly(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && (info.permissions() & QFileDevice::WriteOwner);
}

json readJson(const QString &path)
{
    const QByteArray bytes = TestEnvironment::readFile(path);
    return json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

// The folder a store set aside ("<file>.bad", ...) removed, so that the next step starts clean.
void removeSetAside(const QString &path)
{
    const QFileInfo info(path);
    QDir folder = info.absoluteDir();
    for (const QString &name : folder.entryList({info.fileName() + u".bad*"_s}, QDir::AllEntries | QDir::Hidden)) {
        const QString aside = folder.filePath(name);
        if (QFileInfo(aside).isDir())
            QDir(aside).removeRecursively();
        else
            QFile::remove(aside);
    }
}

// Gives a text field of the program the keyboard focus through AT-SPI, as a screen reader user
// moves to it.
void focusField(const QString &field)
{
    QString out, err;
    ASSERT_TRUE(RunningProgram::runScript(QStringLiteral(ORVELLA_ATSPI_FOCUS), {u"Orvella"_s, field}, &out, &err, 2min))
        << qPrintable(err);
}

void press(const QStringList &names)
{
    QString error;
    ASSERT_TRUE(RunningProgram::press(names, &error)) << qPrintable(error);
}

// Whether the tree read once `needle` is in it holds a `role` element named `name` now.
bool holds(const QString &needle, const QString &role, const QString &name)
{
    const QList<RunningProgram::Element> elements = RunningProgram::tree(needle);
    return RunningProgram::find(elements, role, name) != nullptr;
}

// Whether the program's tree holds an element named `name` (any role), read until it does.
bool shows(const QString &name, std::chrono::milliseconds bound = 90s)
{
    return TestEnvironment::waitFor([&] { return holds(name, {}, name); }, bound);
}

class UnwritableHomeSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        RunningProgram::seedOnboardedGuest();
        TestEnvironment::writeFile(storePath(u"config.json"_s), json{
            {"play_sounds", false}, {"smart_rewrite", false}, {"profession", "developer"},
            {"profession_vocabulary", {"Docker", "Terraform"}}, {"custom_vocabulary", {"Kubernetes"}},
            {"history_enabled", true}}.dump().c_str());
        TestEnvironment::writeFile(storePath(u"vocabulary2.json"_s),
                                   R"([{"id":"0E0B6E6C-1111-2222-3333-444455556666","word":"Kubernetes",)"
                                   R"("variants":["cooper netties"],"source":"manual","addedAt":"2025-01-02T03:04:05Z","hits":0}])");
        TestEnvironment::writeFile(storePath(u"snippets.json"_s),
                                   R"([{"id":"0E0B6E6C-1111-2222-3333-444455556667","trigger":"my signature",)"
                                   R"("body":"Best, Ada","addedAt":"2025-01-02T03:04:05Z","hits":0}])");
        // A history long enough that a dictation goes to the journal, not into the file whole
        // (written by this program: with the generation a journal names it by).
        json stats = {{"total_words", 600}, {"total_sessions", 200}, {"total_duration_secs", 400.0},
                      {"generation", "3f9a0c1d2b4e5f60"},
                      {"daily", {{"2025-02-01", {{"words", 600}, {"sessions", 200}, {"duration", 400.0}}}}},
                      {"history", json::array()}};
        for (int i = 0; i < 200; ++i) {
            stats["history"].push_back({{"ts", "2025-02-01T09:00:00Z"}, {"words", 3}, {"wpm", 90.0}, {"duration", 2.0},
                                        {"text_preview", "an earlier dictation"}, {"full_text", "an earlier dictation"},
                                        {"synced", true}});
        }
        TestEnvironment::writeFile(storePath(u"stats.json"_s), QByteArray::fromStdString(stats.dump(4)));

        speechPath = dir.filePath(u"speech.wav"_s);
        ASSERT_TRUE(runTool(u"espeak-ng"_s, {u"-w"_s, speechPath, u"check Grafana and Kubernetes"_s}));

        QProcessEnvironment env = RunningProgram::sessionEnvironment();
        RunningProgram::pointServicesAt(env, groq, backend);
        env.insert(u"GROQ_API_KEY"_s, u"test-groq-key"_s);
        // A read-only file is read-only to the program as to any user's, also when the tests run
        // as root.
        program.withoutFileOverride();
        ASSERT_TRUE(program.start(env));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
        ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
        ASSERT_TRUE(watch.start()) << "python3-gi is installed by scripts/install-deps";
    }

    int cannotWriteLines() const { return program.logCount(kCannotWrite); }

    // A control of a page that writes `file`: pressed with a folder in the file's place, it says
    // `told` on its page (and the log says why); `notKept`, when given, checks nothing shows the
    // choice as kept. Then with the file back, read-only, `again` (the same press, or the press
    // that commits what was kept) writes it: the store replaces the read-only file, and `saved`
    // finds the choice in it.
    struct PageControl {
        const char *name;
        QString file;
        std::function<void()> act;
        QString told;
        std::function<void()> again;
        std::function<bool(const QString &path)> saved;
        std::function<void()> notKept = {};
    };

    void walk(const PageControl &c)
    {
        SCOPED_TRACE(c.name);
        const QString path = storePath(c.file);
        const QByteArray before = TestEnvironment::readFile(path);
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QDir().mkdir(path));
        const qsizetype alerts = watch.count();
        int failures = cannotWriteLines();
        ASSERT_NO_FATAL_FAILURE(c.act());
        EXPECT_TRUE(watch.heard(c.told, alerts)) << qPrintable(watch.alerts().join(u'\n')) << qPrintable(program.log());
        // The log's own thread writes the line: on a busy machine after the page has told.
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return cannotWriteLines() > failures; }))
            << "the log says why\n" << qPrintable(program.log());
        if (c.notKept) {
            ASSERT_NO_FATAL_FAILURE(c.notKept());
        }

        ASSERT_TRUE(QDir(path).removeRecursively());
        TestEnvironment::writeFile(path, before);
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
        failures = cannotWriteLines();
        ASSERT_NO_FATAL_FAILURE(c.again());
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return rewrittenSinceReadOnly(path) && c.saved(path); }, 90s))
            << TestEnvironment::readFile(path).toStdString() << qPrintable(program.log());
        // Nothing failed (the log would say so; an alert heard now may still be the last
        // stage's, heard late on a busy machine).
        EXPECT_EQ(cannotWriteLines(), failures) << qPrintable(program.log());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Holds the hotkey while the speech plays into the microphone, with the test window in front:
    // "check <term> and Kubernetes" is heard in a window titled "<term> dashboard", so the
    // dictation counts a custom word and sees a new word on screen (which the learned words keep).
    void dictate(const QString &term)
    {
        groq.reset();
        groq.reply("POST", "/openai/v1/audio/transcriptions",
                   {.body = json{{"text", u"check %1 and Kubernetes"_s.arg(term).toStdString()}}.dump()});
        ASSERT_TRUE(window.setTitle(term + u" dashboard"_s)) << qPrintable(window.error());
        ASSERT_TRUE(window.focus(TestWindow::Line)) << qPrintable(window.error());
        ASSERT_TRUE(program.dictate(speechPath)) << qPrintable(program.log());
    }

    // The notice the main window shows for a file set aside (no notification server runs here),
    // closed once heard, as the user closes it.
    void closeNotice(const QString &summary, qsizetype since)
    {
        ASSERT_TRUE(watch.heard(summary, since)) << qPrintable(watch.alerts().join(u'\n')) << qPrintable(program.log());
        press({u"OK"_s});
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !holds(u"Home"_s, u"alert"_s, summary); }));
    }

    QTemporaryDir dir;
    QString speechPath;
    FakeHttpServer groq;
    FakeHttpServer backend;
    RunningProgram program;
    AlertWatch watch;
    TestWindow window{TestWindow::Options{.title = u"Grafana dashboard"_s}};
};

TEST_F(UnwritableHomeSessionTest, EveryFailedWriteIsToldOnItsPageAndADictationIsNeverLost)
{
    const auto configHolds = [](const char *key, const json &value) {
        return [key, value](const QString &path) { return readJson(path).value(key, json()) == value; };
    };
    const auto fileHolds = [](const char *text) {
        return [text](const QString &path) { return TestEnvironment::readFile(path).contains(text); };
    };
    const auto fileLacks = [](const char *text) {
        return [text](const QString &path) { return !TestEnvironment::readFile(path).contains(text); };
    };
    // Leaves the last field with Tab, which commits an editor; Return presses the form's button
    // once the focus is seen on it, as a person looks before pressing.
    const auto submitTo = [](const QString &button) {
        ASSERT_TRUE(PersonKeys::tap(u"Tab"_s));
        if (button.isEmpty())
            return;
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            const auto tree = RunningProgram::tree(button);
            return std::ranges::any_of(tree, [&](const RunningProgram::Element &e) {
                return e.name == button && e.has(u"focused"_s);
            });
        }, 90s));
        ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    };
    const auto typeInto = [](const QString &field, const QString &text) {
        ASSERT_NO_FATAL_FAILURE(focusField(field));
        ASSERT_TRUE(PersonKeys::tap(u"End"_s));
        ASSERT_TRUE(PersonKeys::type(text));
    };

    press({u"Dictionary"_s});
    ASSERT_TRUE(shows(u"Delete snippet my signature"_s)) << qPrintable(program.log());
    const PageControl dictionary[] = {
        {"the words", u"vocabulary2.json"_s,
         [&] { typeInto(u"Custom vocabulary"_s, u", Loki"_s); submitTo({}); },
         u"Couldn't save your words: vocabulary2.json could not be written (%1)."_s.arg(TestEnvironment::systemErrorText(EISDIR)),
         [&] { focusField(u"Custom vocabulary"_s); submitTo({}); }, fileHolds("\"Loki\"")},
        {"a rule added", u"vocabulary2.json"_s,
         [&] { typeInto(u"When I say"_s, u"graph ana"_s); typeInto(u"Write"_s, u"Grafana"_s); submitTo(u"Add"_s); },
         u"Couldn't save the rule: vocabulary2.json could not be written (%1)."_s.arg(TestEnvironment::systemErrorText(EISDIR)),
         [&] { focusField(u"Write"_s); submitTo(u"Add"_s); }, fileHolds("\"graph ana\""),
         [] { EXPECT_FALSE(holds(u"Dictionary"_s, {}, u"Delete rule graph ana → Grafana"_s)); }},
        {"a rule deleted", u"vocabulary2.json"_s,
         [] { press({u"Delete rule cooper netties → Kubernetes"_s}); },
         u"Couldn't delete the rule: vocabulary2.json could not be written (%1)."_s.arg(TestEnvironment::systemErrorText(EISDIR)),
         [] { press({u"Delete rule cooper netties → Kubernetes"_s}); }, fileLacks("cooper netties"),
         [] { EXPECT_TRUE(shows(u"Delete rule cooper netties → Kubernetes"_s)) << "the rule is back"; }},
        {"a snippet added", u"snippets.json"_s,
         [&] { typeInto(u"Snippet trigger"_s, u"my address"_s); typeInto(u"Snippet text"_s, u"1 Main St"_s); submitTo(u"Add snippet"_s); },
         u"Couldn't save the snippet: snippets.json could not be written (%1)."_s.arg(TestEnvironment::systemErrorText(EISDIR)),
         [&] { focusField(u"Snippet text"_s); submitTo(u"Add snippet"_s); }, fileHolds("\"my address\""),
         [] { EXPECT_FALSE(holds(u"Dictionary"_s, {}, u"Delete snippet my address"_s)); }},
        {"a snippet deleted", u"snippets.json"_s,
         [] { press({u"Delete snippet my signature"_s}); },
         u"Couldn't delete the snippet: snippets.json could not be written (%1)."_s.arg(TestEnvironment::systemErrorText(EISDIR)),
         [] { press({u"Delete snippet my signature"_s}); }, fileLacks("my signature"),
         [] { EXPECT_TRUE(shows(u"Delete snippet my signature"_s)) << "the snippet is back"; }},
        {"the auto-learned words", u"config.json"_s,
         [&] { typeInto(u"Auto-learned terms"_s, u", Helm"_s); submitTo({}); }, kSettingsFailed,
         [&] { focusField(u"Auto-learned terms"_s); submitTo({}); },
         configHolds("profession_vocabulary", {"Docker", "Terraform", "Helm"})},
    };
    for (const PageControl &c : dictionary)
        ASSERT_NO_FATAL_FAILURE(walk(c));

    const PageControl elsewhere[] = {
        {"a switch of Settings → General", u"config.json"_s,
         [] { press({u"Settings"_s, u"General"_s, u"Silence alert"_s}); }, kSettingsFailed,
         [] { press({u"Silence alert"_s}); }, configHolds("silence_notification", true)},
        {"a picker of Settings → Writing", u"config.json"_s,
         [] { press({u"Settings"_s, u"Writing"_s, u"Language"_s, u"French"_s}); }, kSettingsFailed,
         [] { press({u"Language"_s, u"German"_s}); }, configHolds("language", "de")},
        {"the History page's switch", u"config.json"_s,
         [] { press({u"History"_s, u"Save history"_s}); }, kSettingsFailed,
         [] { press({u"Save history"_s}); }, configHolds("history_enabled", true)},
        {"the Meetings page's Record from", u"config.json"_s,
         [] { press({u"Meetings"_s, u"Options"_s, u"Record from"_s, u"Just my mic (in person)"_s}); }, kSettingsFailed,
         [] { press({u"Record from"_s, u"Just my mic (in person)"_s}); }, configHolds("meeting_source", "inPerson")},
        {"the Meetings page's calendar Turn on", u"config.json"_s,
         [] { press({u"Turn on"_s}); }, kSettingsFailed,
         [] { press({u"Turn on"_s}); }, configHolds("calendar_meeting_detection", true),
         [] {
             const auto tree = RunningProgram::tree(u"Turn on"_s);
             EXPECT_FALSE(RunningProgram::find(tree, {}, u"Turned on"_s)) << "shown as turned on\n"
                                                                         << qPrintable(RunningProgram::describe(tree));
         }},
    };
    for (const PageControl &c : elsewhere)
        ASSERT_NO_FATAL_FAILURE(walk(c));

    // A dictation writes the statistics (a line of the journal, beside a long history), the
    // counts of the custom words it holds and the words it saw on screen (the window's title):
    // with a folder in each one's place in turn, the folder is set aside and the user told, and
    // the dictation is kept whole.
    ASSERT_TRUE(window.start()) << qPrintable(window.error());
    const auto sessions = [] { return Stats::summary().totalSessions; };
    const auto dictateOver = [&](const QString &file, const QString &term, const QString &told, qint64 sessionsAfter) {
        SCOPED_TRACE(file.toStdString());
        const QString path = storePath(file);
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkdir(path));
        const qsizetype alerts = watch.count();
        const int failures = cannotWriteLines();
        ASSERT_NO_FATAL_FAILURE(dictate(term));
        ASSERT_NO_FATAL_FAILURE(closeNotice(told, alerts));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return QFileInfo(path).isFile() && sessions() == sessionsAfter; }, 90s))
            << "written after the obstacle went aside: " << sessions() << "\n" << qPrintable(program.log());
        EXPECT_TRUE(isFolder(path + u".bad"_s));
        EXPECT_EQ(cannotWriteLines(), failures) << qPrintable(program.log());
        removeSetAside(path);
    };
    ASSERT_NO_FATAL_FAILURE(dictateOver(u"term_frequency.json"_s, u"Grafana"_s, u"Word counts were reset"_s, 201));
    ASSERT_NO_FATAL_FAILURE(dictateOver(u"learned_terms.json"_s, u"Kibana"_s, u"Learned words were reset"_s, 202));
    // The journal in the folder's way held the last two dictations: the test took them away.
    ASSERT_TRUE(QFile::exists(storePath(u"stats.json.journal"_s)));
    ASSERT_NO_FATAL_FAILURE(dictateOver(u"stats.json.journal"_s, u"Zipkin"_s, u"A file was reset"_s, 201));
    EXPECT_TRUE(Stats::history().front().fullText.endsWith(u"Zipkin and Kubernetes"_s))
        << qPrintable(Stats::history().front().fullText);

    // Every store read-only at once: each is written as any other, the statistics whole (a
    // journal that takes no line never costs the dictation).
    for (const QString &file : {u"stats.json"_s, u"stats.json.journal"_s, u"term_frequency.json"_s, u"learned_terms.json"_s})
        ASSERT_TRUE(QFile::setPermissions(storePath(file), QFileDevice::ReadOwner)) << qPrintable(file);
    const int failures = cannotWriteLines();
    ASSERT_NO_FATAL_FAILURE(dictate(u"Traefik"_s));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return sessions() == 202; }, 90s)) << sessions() << qPrintable(program.log());
    for (const QString &file : {u"stats.json"_s, u"term_frequency.json"_s, u"learned_terms.json"_s})
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return rewrittenSinceReadOnly(storePath(file)); })) << qPrintable(file);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !QFile::exists(storePath(u"stats.json.journal"_s)); }))
        << "folded into the file";
    EXPECT_EQ(cannotWriteLines(), failures) << qPrintable(program.log());

    // The data folder itself read-only (made by another user's copy of the program, or with
    // sudo): a dictation's record cannot be written. Its words are still typed, the loss is told
    // once for the run, not at every dictation, and nothing stored is lost: once the folder can
    // be written again, the next dictation is recorded beside the others.
    const auto dictatePlain = [&](const QString &text) {
        groq.reset();
        groq.reply("POST", "/openai/v1/audio/transcriptions", {.body = json{{"text", text.toStdString()}}.dump()});
        ASSERT_TRUE(window.setTitle(u"Notes"_s)) << qPrintable(window.error());
        ASSERT_TRUE(window.focus(TestWindow::Line)) << qPrintable(window.error());
        ASSERT_TRUE(window.setText(TestWindow::Line, {})) << qPrintable(window.error());
        ASSERT_TRUE(program.dictate(speechPath)) << qPrintable(program.log());
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line).contains(text, Qt::CaseInsensitive); }, 90s))
            << "typed: " << qPrintable(window.text(TestWindow::Line)) << qPrintable(program.log());
    };
    {
        const QString folder = QFileInfo(storePath(u"stats.json"_s)).absolutePath();
        const QByteArray statsBefore = TestEnvironment::readFile(storePath(u"stats.json"_s));
        const QString notSaved = u"Dictations are not being saved to your History"_s;
        const QString dropped = u"[Murmo] ERROR: a dictation could not be recorded"_s;
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const auto makeWritable = [folder] {
            return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        };
        auto writableAtEnd = qScopeGuard(makeWritable);
        const qsizetype alerts = watch.count();
        ASSERT_NO_FATAL_FAILURE(dictatePlain(u"see you tomorrow"_s));
        ASSERT_NO_FATAL_FAILURE(closeNotice(notSaved, alerts));
        ASSERT_NO_FATAL_FAILURE(dictatePlain(u"see you on Friday"_s));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(dropped) == 2; }, 90s)) << qPrintable(program.log());
        EXPECT_EQ(watch.alerts().mid(alerts).count(notSaved), 1) << qPrintable(watch.alerts().join(u'\n'));
        EXPECT_EQ(TestEnvironment::readFile(storePath(u"stats.json"_s)), statsBefore);
        EXPECT_EQ(sessions(), 202);
        ASSERT_TRUE(makeWritable());
        ASSERT_NO_FATAL_FAILURE(dictatePlain(u"see you next week"_s));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return sessions() == 203; }, 90s)) << sessions() << qPrintable(program.log());
        EXPECT_TRUE(Stats::history().front().fullText.contains(u"see you next week"_s, Qt::CaseInsensitive));
        EXPECT_EQ(program.logCount(dropped), 2);
        // The next step finds the file alone, as the read-only step left it.
        Stats::foldJournal();
        ASSERT_FALSE(QFile::exists(storePath(u"stats.json.journal"_s)));
    }

    // Last, the statistics file itself: set aside (told), and the dictation starts it again.
    ASSERT_NO_FATAL_FAILURE(dictateOver(u"stats.json"_s, u"Keycloak"_s, u"Your statistics were reset"_s, 1));

    // Each "cannot write" of the whole walk was a page's write, told there, or a dictation's
    // record (the statistics or their journal) in the read-only folder, told once.
    EXPECT_TRUE(program.stop()) << qPrintable(program.log());
    const QStringList lines = program.log().split(u'\n').filter(kCannotWrite);
    for (const QString &line : lines)
        EXPECT_TRUE(line.contains(u"/config.json:"_s) || line.contains(u"/vocabulary2.json:"_s)
                    || line.contains(u"/snippets.json:"_s) || line.contains(u"/stats.json"_s)) << qPrintable(line);
}

} // namespace
