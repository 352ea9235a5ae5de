// The main window of the running program as a guest meets it: Google sign-in started from it
// once start-up's token refresh has run, against a local fake of the provider (the test plays
// the browser), and a keyboard-only walk through every page, each focused control read on the
// accessibility bus as a screen reader reads it.
#include "FakeHttpServer.h"
#include "RunningProgram.h"
#include "SessionTools.h"
#include "TestEnvironment.h"
#include "WalkedHome.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class MainWindowSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        // No tray: the main window opens at start.
        RunningProgram::seedOnboardedGuest();
    }

    RunningProgram program;
};

// Start-up's token refresh asks for the Google sign-in manager first, on a task of the pool; a
// sign-in started later from the main window must still hear the browser's redirect, ask for
// the tokens and end with the account shown.
TEST_F(MainWindowSessionTest, AGuestSignsInWithGoogleFromTheMainWindow)
{
    FakeHttpServer google;
    google.reply("POST", "/token", {.body = R"({"access_token":"at-main","refresh_token":"rt-main","expires_in":3600})"});
    google.reply("GET", "/oauth2/v2/userinfo", {.body = R"({"email":"robin@example.com","name":"Robin Vale"})"});
    FakeHttpServer backend;
    // The browser: whatever the program opens is written down, one address a line.
    QTemporaryDir bin;
    const QString opened = bin.filePath(u"opened"_s);
    TestEnvironment::writeFile(bin.filePath(u"xdg-open"_s),
                               "#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" + QFile::encodeName(opened) + "'\n");
    QFile::setPermissions(bin.filePath(u"xdg-open"_s), QFile::ReadOwner | QFile::ExeOwner);

    QProcessEnvironment env = RunningProgram::sessionEnvironment();
    RunningProgram::pointServicesAt(env, backend, backend);
    env.insert(u"PATH"_s, bin.path() + u':' + env.value(u"PATH"_s));
    env.insert(u"ORVELLA_GOOGLE_CLIENT_ID"_s, u"client-id"_s);
    env.insert(u"ORVELLA_GOOGLE_CLIENT_SECRET"_s, u"client-secret"_s);
    for (const char *name : {"ORVELLA_GOOGLE_AUTH_URL", "ORVELLA_GOOGLE_TOKEN_URL", "ORVELLA_GOOGLE_USERINFO_URL"})
        env.insert(QString::fromLatin1(name), QString::fromStdString(google.origin()));
    ASSERT_TRUE(program.start(env));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s));

    QString error;
    ASSERT_TRUE(RunningProgram::press({u"Sign in"_s, u"Continue with Google"_s}, &error)) << qPrintable(error);
    QUrl authorization;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        authorization = QUrl(QString::fromUtf8(TestEnvironment::readFile(opened)).section(u'\n', 0, 0));
        return authorization.isValid() && !authorization.isEmpty();
    })) << "no address given to the browser\n" << qPrintable(program.log());
    EXPECT_EQ(authorization.toString(QUrl::RemoveQuery), QString::fromStdString(google.origin()) + u"/o/oauth2/auth"_s);
    const QUrlQuery query(authorization);
    const QUrl redirect(query.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
    ASSERT_EQ(redirect.host(), u"127.0.0.1"_s) << qPrintable(authorization.toString());

    // The provider sends the browser back to the program with a code.
    QUrl back = redirect;
    back.setQuery(u"code=code-main&state="_s + query.queryItemValue(u"state"_s, QUrl::FullyEncoded));
    QByteArray page;
    EXPECT_TRUE(runTool(u"curl"_s, {u"--silent"_s, u"--show-error"_s, u"--max-time"_s, u"60"_s, back.toString()}, &page, 90s))
        << "the program never answered the browser's redirect";

    EXPECT_TRUE(google.waitForRequests(2, 60s)) << qPrintable(program.log());
    const auto tokens = google.requests("POST", "/token");
    ASSERT_EQ(tokens.size(), 1u) << qPrintable(program.log());
    EXPECT_NE(tokens[0].body.find("code=code-main"), std::string::npos) << tokens[0].body;
    // The sign-in window leaves its spinner: it closes, and the main window shows the account.
    EXPECT_TRUE(program.waitForLog(u"[Murmo] Signed in later as robin@example.com"_s)) << qPrintable(program.log());
    EXPECT_TRUE(RunningProgram::waitForNoWindow(u"Sign in"_s));
    QList<RunningProgram::Element> tree;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = RunningProgram::tree(u"robin@example.com"_s);
        const RunningProgram::Element *name = RunningProgram::find(tree, u"label"_s, u"Robin Vale"_s);
        return name && name->has(u"showing"_s) && !RunningProgram::find(tree, {}, u"Not signed in"_s);
    })) << qPrintable(RunningProgram::describe(tree));
    EXPECT_TRUE(program.stop());
}

// The keyboard walk of `steps` (tests/app/data/keyboard_walk.py), each list of `rows` (its name,
// its number of rows) gone through row by row; every line it printed.
QStringList keyboardWalk(const QStringList &steps, const QList<std::pair<QString, int>> &rows)
{
    QStringList arguments = QStringList{u"Orvella"_s} + steps;
    for (const auto &[list, count] : rows)
        arguments << u"--rows"_s << list + u'=' + QString::number(count);
    QString out, err;
    const bool walked = RunningProgram::runScript(QStringLiteral(ORVELLA_KEYBOARD_WALK), arguments, &out, &err, 20min);
    EXPECT_TRUE(walked) << qPrintable(err) << qPrintable(out);
    return out.split(u'\n', Qt::SkipEmptyParts);
}

// No fault, and each list of `rows` gone through to its last row.
void expectEveryRowReached(const QStringList &lines, const QList<std::pair<QString, int>> &rows)
{
    const QStringList faults = lines.filter(QRegularExpression(u"^fault\\|"_s));
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(u'\n')) << "\n\nthe walk:\n" << qPrintable(lines.join(u'\n'));
    for (const auto &[list, count] : rows)
        EXPECT_EQ(lines.filter(QRegularExpression(u"^rows\\|[^|]*\\|"_s + QRegularExpression::escape(list) + u"\\|"_s))
                      .join(u' ').section(u'|', -1).toInt(),
                  count)
            << qPrintable(list) << "\n" << qPrintable(lines.join(u'\n'));
}

// Every page of the window by Tab alone, over a user's amount of saved things and then during a
// meeting of 30 lines: each control the focus reaches is named, showing and inside the window
// (a scrolling page brings it into view); a list is one Tab stop whose rows the arrows go
// through, each row shown inside the list as it gets the focus, to the last; Tab always moves
// on.
TEST_F(MainWindowSessionTest, TabReachesEveryControlOfEveryPageInView)
{
    const WalkedHome::Amounts amounts;
    WalkedHome::seed(amounts);
    FakeHttpServer speech;
    // The meeting's lines, one a chunk, then nothing more.
    constexpr int meetingLines = 30;
    for (int i = 0; i < meetingLines; ++i)
        speech.reply("POST", "/openai/v1/audio/transcriptions",
                     {.body = R"({"text":"Point )" + std::to_string(i) + R"( of the agenda, item )"
                              + std::string(1, char('a' + i % 26)) + R"( for the quarter."})"});
    speech.reply("POST", "/openai/v1/audio/transcriptions", {.body = R"({"text":""})"});
    QProcessEnvironment env = RunningProgram::sessionEnvironment();
    RunningProgram::pointServicesAt(env, speech, speech);
    env.remove(u"ORVELLA_BACKEND_URL"_s);
    env.insert(u"GROQ_API_KEY"_s, u"groq-key"_s);
    ASSERT_TRUE(program.start(env));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s));

    const QStringList pages = {u"Home"_s, u"Dictionary"_s, u"History"_s, u"Settings/General"_s, u"Settings/Writing"_s,
                               u"Settings/Voice"_s, u"Settings/Account"_s, u"Meetings"_s, u"Meetings>All meetings"_s};
    const QList<std::pair<QString, int>> rows = {{u"Replacement rules"_s, amounts.rules},
                                                 {u"Snippets"_s, amounts.snippets},
                                                 {u"History"_s, amounts.dictations},
                                                 {u"Saved meetings"_s, amounts.meetings}};
    const QStringList lines = keyboardWalk(pages, rows);
    expectEveryRowReached(lines, rows);
    QStringList reached;
    for (const QString &line : lines)
        if (line.startsWith(u"focus|"_s))
            reached << line.section(u'|', 1, 3);
    // The walk went round every page: on each, a control of its own far down the Tab order.
    for (const auto &[page, control] : std::initializer_list<std::pair<QString, QString>>{
             {u"Home"_s, u"Open dictionary"_s},
             {u"Dictionary"_s, u"Snippet text"_s},
             {u"History"_s, u"Save history"_s},
             {u"Settings/General"_s, u"Detect calendar meetings"_s},
             {u"Settings/Writing"_s, u"Profession"_s},
             {u"Settings/Voice"_s, u"Set up voice profile"_s},
             {u"Settings/Account"_s, u"Check for updates"_s},
             {u"Meetings"_s, u"Record meeting"_s},
             {u"Meetings>All meetings"_s, u"Search meetings"_s}})
        EXPECT_TRUE(std::any_of(reached.begin(), reached.end(), [&](const QString &r) {
            return r.section(u'|', 0, 0) == page && r.section(u'|', 2, 2) == control;
        })) << qPrintable(page) << ": " << qPrintable(control) << "\n" << qPrintable(lines.join(u'\n'));

    // A meeting recorded until it has its lines: the live transcript's lines are a list too.
    QString error;
    ASSERT_TRUE(RunningProgram::press({u"Back to Meetings"_s, u"Record meeting"_s}, &error)) << qPrintable(error);
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        return program.log().count(QRegularExpression(u"\\[Murmo\\] Meeting segment \\d+ \\["_s)) >= meetingLines;
    }, 10min)) << qPrintable(program.log());
    const QList<std::pair<QString, int>> live = {{u"Transcript lines"_s, meetingLines}};
    expectEveryRowReached(keyboardWalk({u"Meetings"_s}, live), live);
    EXPECT_TRUE(program.stop());
}

} // namespace
