// Every control of the running program stays within reach of the mouse over a home whose
// stored texts are at their limits: long, unbroken, right-to-left and markup-like rules, learned
// terms, snippets, dictations, meetings, a calendar event, an account's name and address and a
// microphone's name. The walk (tests/support/atspi_press.py --reach) scrolls each control into
// sight with the wheel, checks that it lies whole inside its card, list, window and screen and
// clicks its centre, which must have its effect; every other element (texts, rows, chips) must
// lie across inside what holds it.
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "KeychainHelper.h"
#include "RunningProgram.h"
#include "SessionTools.h"
#include "SessionTray.h"
#include "TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The ways a text from outside strains a row, each `chars` long.
enum class Strain { Words, Unbroken, RightToLeft, Markup };

QString atLimit(Strain strain, int chars = 300)
{
    static const QString pieces[] = {
        u"please add the standard confidentiality disclaimer here "_s,
        u"Confidential-prepared-for-internal-use-by-the-legal-team-only-"_s,
        u"مرحبا بكم في اجتماع مراجعة الميزانية الفصلية "_s,
        u"<b>bold</b> &amp; <a href=\"https://example.com/x\">link</a> <i>x</i> "_s,
    };
    QString text;
    while (text.size() < chars)
        text += pieces[int(strain)];
    return text.left(chars).trimmed();
}

constexpr Strain kStrains[] = {Strain::Words, Strain::Unbroken, Strain::RightToLeft, Strain::Markup};

// An e-mail address of 254 characters, the longest there is.
QString longAddress(QChar who = u'a')
{
    return QString(64, who) + u"@"_s + u"example."_s.repeated(23) + u"x.com"_s;
}

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

void writeJson(const QString &name, const QJsonDocument &document)
{
    TestEnvironment::writeFile(DataFolder::filePath(name), document.toJson());
}

// The home, through the files the program reads.
void seedHome()
{
    for (const char *marker : {".onboarded", ".renamed_to_orv_v1"})
        TestEnvironment::writeFile(DataFolder::filePath(QString::fromLatin1(marker)), "1");
    writeJson(u"config.json"_s, QJsonDocument(QJsonObject{
                                    {u"profession"_s, u"lawyer"_s},
                                    {u"calendar_meeting_detection"_s, true},
                                    {u"custom_vocabulary"_s, QJsonArray{atLimit(Strain::Unbroken), atLimit(Strain::RightToLeft)}},
                                }));
    // Rules: one of each strain on both sides, one learned.
    QJsonArray rules;
    for (const Strain strain : kStrains) {
        rules.append(QJsonObject{{u"id"_s, newId()}, {u"word"_s, atLimit(strain)},
                                 {u"variants"_s, QJsonArray{atLimit(strain).toLower()}},
                                 {u"source"_s, strain == Strain::Words ? u"learned"_s : u"manual"_s},
                                 {u"addedAt"_s, u"2026-12-01T10:00:00Z"_s}, {u"hits"_s, 3}});
    }
    writeJson(u"vocabulary2.json"_s, QJsonDocument(rules));
    // Learned terms for the dashboard's chips: 308 characters, as a term seen in a paste.
    QJsonObject learned;
    for (const Strain strain : kStrains) {
        const QString term = atLimit(strain, 308);
        learned[term.toLower()] = QJsonObject{{u"word"_s, term}, {u"sightings"_s, 9}, {u"lastSeen"_s, 1000.0}};
    }
    writeJson(u"learned_terms.json"_s, QJsonDocument(QJsonObject{{u"learned"_s, learned}, {u"pending"_s, QJsonObject{}},
                                                                 {u"pendingVariants"_s, QJsonObject{}}}));
    QJsonArray snippets;
    for (const Strain strain : kStrains) {
        snippets.append(QJsonObject{{u"id"_s, newId()}, {u"trigger"_s, atLimit(strain)},
                                    {u"body"_s, atLimit(strain, 1200) + u"\n"_s + atLimit(strain, 800)},
                                    {u"addedAt"_s, u"2026-12-01T10:00:00Z"_s}, {u"hits"_s, 12}});
    }
    writeJson(u"snippets.json"_s, QJsonDocument(snippets));
    // Dictations of today, long enough for "Show all".
    QJsonArray history;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int minute = 0;
    for (const Strain strain : kStrains) {
        const QString text = atLimit(strain, 5000);
        history.append(QJsonObject{{u"entry_id"_s, newId()},
                                   {u"ts"_s, now.addSecs(-60 * ++minute).toString(Qt::ISODate)},
                                   {u"words"_s, 900}, {u"wpm"_s, 140.0}, {u"duration"_s, 380.0},
                                   {u"text_preview"_s, text.left(80)}, {u"full_text"_s, text}, {u"synced"_s, false}});
    }
    writeJson(u"stats.json"_s, QJsonDocument(QJsonObject{{u"total_words"_s, 3600}, {u"total_sessions"_s, 4},
                                                         {u"total_duration_secs"_s, 1520.0}, {u"daily"_s, QJsonObject{}},
                                                         {u"history"_s, history}}));
    // Meetings whose subject, speakers and lines are at the limit.
    int day = 2;
    for (const Strain strain : kStrains) {
        const QByteArray subject = atLimit(strain).toUtf8();
        const QByteArray speaker = atLimit(strain, 120).toUtf8();
        QByteArray lines;
        for (int j = 0; j < 6; ++j)
            lines += "**[0:0" + QByteArray::number(j) + "] " + speaker + ":** " + atLimit(strain, 900).toUtf8() + "\n\n";
        TestEnvironment::writeFile(
            DataFolder::filePath(u"meetings/meeting_2026-03-0%1_15-00-00.md"_s.arg(day++)),
            "# " + subject + "\n\n**Date:** Mar 2, 2026, 3:00 PM  \n**Duration:** 12:10  \n\n## Transcript\n\n" + lines
                + "\n<!-- MURMO_META\nsubject: " + subject
                + "\nduration: 12:10\nsegments: 6\nspeakers: 1\ntemplate: general\nmode: meeting\nMURMO_META -->\n");
    }
    // The next calendar event, in an hour.
    const QString stamp = u"yyyyMMdd'T'HHmmss'Z'"_s;
    const QDateTime start = now.addSecs(3600);
    TestEnvironment::writeFile(DataFolder::filePath(u"calendars/work.ics"_s),
                               (u"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvella tests//EN\r\nBEGIN:VEVENT\r\n"
                                "UID:long-1@example.com\r\nSUMMARY:"_s
                                + atLimit(Strain::RightToLeft) + u"\r\nDTSTART:"_s + start.toString(stamp)
                                + u"\r\nDTEND:"_s + start.addSecs(3600).toString(stamp)
                                + u"\r\nLOCATION:https://meet.google.com/abc-defg-hij\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"_s)
                                   .toUtf8());
    // Signed in, with a name and an address at their limits.
    KeychainHelper::save(u"google_refresh_token"_s, u"rt-signed-in"_s);
    // One long word: the dashboard greets by the first word of the name.
    KeychainHelper::save(u"google_user_name"_s, atLimit(Strain::Unbroken));
    KeychainHelper::save(u"google_user_email"_s, longAddress());
}

QByteArray planOf(const QJsonArray &screens, const QString &opened)
{
    QDir().mkpath(QStringLiteral(ORVELLA_SCREENSHOT_DIR));
    return QJsonDocument(QJsonObject{{u"screens"_s, screens},
                                     {u"opened"_s, opened},
                                     // A picture of each screen as it comes up, to look at.
                                     {u"pictures"_s, QStringLiteral(ORVELLA_SCREENSHOT_DIR)},
                                     {u"files"_s, QJsonArray{DataFolder::filePath(u"config.json"_s)}},
                                     {u"close"_s, QJsonArray{u"Not now"_s, u"Cancel"_s, u"OK"_s, u"Done"_s, u"Close"_s}},
                                     // What would end the walk's program or its session (or
                                     // start a recording, or a voice profile's own run) is
                                     // measured, not clicked.
                                     {u"look"_s, QJsonArray{u"Quit Orvella"_s, u"Sign out"_s, u"Record meeting"_s,
                                                            u"Delete this meeting"_s, u"Set up voice profile"_s}}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject screen(const QString &name, const QStringList &enter, const QJsonObject &more = {})
{
    QJsonObject o{{u"name"_s, name}, {u"window"_s, u"Orvella"_s}, {u"enter"_s, QJsonArray::fromStringList(enter)}};
    for (auto it = more.begin(); it != more.end(); ++it)
        o[it.key()] = it.value();
    return o;
}

class ReachSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        ASSERT_TRUE(bin.isValid());
        seedHome();
        // A microphone named at the limit, the one in use.
        ASSERT_TRUE(runTool(u"pactl"_s, {u"load-module"_s, u"module-remap-source"_s, u"source_name=long_mic"_s,
                                         u"master=orvella_sink.monitor"_s,
                                         u"source_properties=\"device.description='"_s + atLimit(Strain::Words, 200)
                                             + u"'\""_s}));
        ASSERT_TRUE(runTool(u"pactl"_s, {u"set-default-source"_s, u"long_mic"_s}));
        // The desktop's opener: whatever the program hands it (a folder, a mail address) is
        // written down, one a line.
        TestEnvironment::writeFile(bin.filePath(u"xdg-open"_s),
                                   "#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" + QFile::encodeName(opened()) + "'\n");
        QFile::setPermissions(bin.filePath(u"xdg-open"_s), QFile::ReadOwner | QFile::ExeOwner);
        server.reply("POST", "/token", {.body = R"({"access_token":"at-main","expires_in":3600})"});
        env = RunningProgram::sessionEnvironment();
        RunningProgram::pointServicesAt(env, server, server);
        env.insert(u"ORVELLA_GOOGLE_TOKEN_URL"_s, QString::fromStdString(server.origin()));
        env.insert(u"ORVELLA_GOOGLE_CLIENT_ID"_s, u"client-id"_s);
        env.insert(u"ORVELLA_GOOGLE_CLIENT_SECRET"_s, u"client-secret"_s);
        env.insert(u"ORVELLA_TRAY_WAIT_MS"_s, u"1000"_s);
        env.insert(u"PATH"_s, bin.path() + u':' + env.value(u"PATH"_s));
    }

    void TearDown() override { runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_mic"_s}); }

    QString opened() const { return bin.filePath(u"opened"_s); }

    // Walks `screens` with the mouse; every line of the walk is kept in `lines`.
    void walk(const QJsonArray &screens)
    {
        QStringList walked;
        QString error;
        EXPECT_TRUE(RunningProgram::pressEvery(u"Orvella"_s, planOf(screens, opened()), &walked, &error,
                                               RunningProgram::Walk::Clicks))
            << qPrintable(error) << qPrintable(walked.join(u'\n'));
        lines += walked;
    }

    // The main window of a program started without a tray.
    void startWithTheMainWindow()
    {
        ASSERT_TRUE(program.start(env));
        ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
    }

    // Every control reached, no fault, and each of `clicked` (a pattern of "SCREEN|ROLE|NAME")
    // clicked.
    void expectReached(const QStringList &clicked)
    {
        const QStringList faults = lines.filter(QRegularExpression(u"^fault\\|"_s));
        EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(u'\n')) << "\n\nthe walk:\n" << qPrintable(lines.join(u'\n'));
        for (const QString &wanted : clicked)
            EXPECT_FALSE(lines.filter(QRegularExpression(u"^pressed\\|"_s + wanted)).isEmpty())
                << qPrintable(wanted) << '\n' << qPrintable(lines.join(u'\n'));
    }

    QTemporaryDir bin;
    FakeHttpServer server;
    QProcessEnvironment env;
    RunningProgram program;
    QStringList lines;
};

// With a tray: the welcome-back card greeting the name at its limit, then the card of a
// dictation without a speech-to-text key (none is stored), whose words are the longest the
// program writes itself.
TEST_F(ReachSessionTest, TheCardsOfAStartWithATray)
{
    SessionTray tray;
    ASSERT_TRUE(tray.start());
    env.insert(u"ORVELLA_TRAY_WAIT_MS"_s, u"180000"_s);
    ASSERT_TRUE(program.start(env));
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Welcome back"_s)) << qPrintable(program.log());
    walk({screen(u"Welcome back"_s, {}, {{u"window"_s, u"Welcome back"_s}, {u"skip"_s, QJsonArray{u"Open app"_s}},
                                          {u"last"_s, QJsonArray{u"Got it"_s}}})});
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    const QString speech = bin.filePath(u"speech.wav"_s);
    ASSERT_TRUE(runTool(u"espeak-ng"_s, {u"-w"_s, speech, u"Please write this down for me."_s}));
    ASSERT_TRUE(program.dictate(speech)) << qPrintable(program.log());
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella answer"_s)) << qPrintable(program.log());
    walk({screen(u"Missing key"_s, {}, {{u"window"_s, u"Orvella answer"_s}, {u"last"_s, QJsonArray{u"Close"_s}}})});
    expectReached({u"Welcome back\\|push button\\|Got it"_s, u"Missing key\\|push button\\|Copy"_s,
                   u"Missing key\\|push button\\|Close"_s});
    EXPECT_TRUE(program.stop());
}

// The main window's pages: the dashboard's recent rows and learned terms, the dictations, the
// rules and snippets, the meetings (the next calendar meeting, the rows, a meeting's detail
// and its e-mail with an address at its limit).
TEST_F(ReachSessionTest, ThePagesOfTheMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheMainWindow());
    const QJsonArray meetings{u"push button:Back to Meetings"_s};
    walk({
        screen(u"Home"_s, {u"page tab:Home"_s}),
        screen(u"History"_s, {u"page tab:History"_s}),
        screen(u"Dictionary"_s, {u"page tab:Dictionary"_s}),
        screen(u"Meetings"_s, {u"page tab:Meetings"_s}, {{u"anchor"_s, u"push button:Record meeting"_s}, {u"back"_s, meetings}}),
        screen(u"All meetings"_s, {u"page tab:Meetings"_s, u"push button:All meetings"_s},
               {{u"anchor"_s, u"text:Search meetings"_s}, {u"back"_s, meetings}}),
        // An address at its limit added to the e-mail's recipients, so that "Use these every
        // time" has one to keep; its row's button reached and pressed before the screen is left.
        screen(u"Meeting"_s, {u"page tab:Meetings"_s, u"push button:All meetings"_s,
                               u"push button:"_s + atLimit(Strain::Words).left(40) + u"*"_s},
               {{u"anchor"_s, u"push button:Export"_s}, {u"back"_s, meetings},
                {u"fill"_s, QJsonArray{QJsonArray{u"text:Add an email"_s, longAddress(u'b')}}},
                {u"first"_s, QJsonArray{u"push button:Email"_s, u"push button:Add"_s, u"push button:Use these every time"_s,
                                        u"push button:Remove b*"_s}}}),
    });
    // A recent row is named by its time.
    expectReached({u"Home\\|push button\\|\\d+:\\d\\d"_s, u"Dictionary\\|push button\\|Delete rule "_s,
                   u"Dictionary\\|push button\\|Delete snippet "_s, u"History\\|push button\\|Expand"_s,
                   u"History\\|push button\\|Copy"_s, u"Meeting\\|push button\\|Use these every time"_s,
                   u"Meeting\\|push button\\|Remove bbbb"_s});
    EXPECT_FALSE(lines.filter(u"reached|Meetings|push button|Record meeting"_s).isEmpty()) << qPrintable(lines.join(u'\n'));
    EXPECT_TRUE(program.stop());
}

// The settings: the microphone's name, the account's name and address, the profile editor.
TEST_F(ReachSessionTest, TheSettings)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheMainWindow());
    walk({
        screen(u"Settings/General"_s, {u"page tab:Settings"_s, u"page tab:General"_s}),
        screen(u"Settings/Writing"_s, {u"page tab:Settings"_s, u"page tab:Writing"_s}),
        screen(u"Settings/Voice"_s, {u"page tab:Settings"_s, u"page tab:Voice"_s}),
        screen(u"Settings/Account"_s, {u"page tab:Settings"_s, u"page tab:Account"_s}),
        screen(u"Profile"_s, {u"page tab:Settings"_s, u"page tab:Writing"_s, u"push button:Edit profile details"_s},
               // Two of the profile's chips: each click writes the profile.
               {{u"within"_s, u"dialog:Edit profile"_s}, {u"rows"_s, QJsonArray{u"check box:"_s}},
                {u"last"_s, QJsonArray{u"Done"_s}}}),
    });
    expectReached({u"Settings/Account\\|push button\\|Check for updates"_s, u"Profile\\|push button\\|Done"_s});
    EXPECT_FALSE(lines.filter(u"reached|Settings/Account|push button|Sign out"_s).isEmpty()) << qPrintable(lines.join(u'\n'));
    EXPECT_TRUE(program.stop());
}

} // namespace
