// A meeting in the running program ended by what the program is not asked about: killed
// (SIGKILL: a crash, a power cut), its display gone (a log-out whose X server ends first), its
// terminal closed (SIGHUP). A voice speaks into the session's microphone, a fake speech service
// answers each chunk with words of its own, and the next start lists the meeting with every
// line the live transcript showed. "Quit Orvella" during a meeting says the meeting is being
// saved while it waits for the last chunks.
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "MeetingSessionTools.h"
#include "NotificationDaemon.h"
#include "PersonKeys.h"
#include "RunningProgram.h"
#include "SessionTools.h"
#include "TestEnvironment.h"
#include "WalkedHome.h"
#include "TrayPanel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using namespace MeetingSession;

const std::string kGroqTranscription = "/openai/v1/audio/transcriptions";

// The session's default microphone made a source of our own that hears a sink a player
// speaks into (a monitor is never recorded as a microphone); the previous default back after.
struct SpokenMicrophone {
    QStringList modules;
    QString previous;
    QProcess voice;

    bool load()
    {
        QByteArray source, sink, remap;
        if (!runTool(u"pactl"_s, {u"get-default-source"_s}, &source)
            || !runTool(u"pactl"_s, {u"load-module"_s, u"module-null-sink"_s, u"sink_name=voice_sink"_s}, &sink)
            || !runTool(u"pactl"_s, {u"load-module"_s, u"module-remap-source"_s, u"source_name=voice_mic"_s,
                                     u"master=voice_sink.monitor"_s},
                        &remap))
            return false;
        previous = QString::fromUtf8(source).trimmed();
        modules << QString::fromUtf8(sink).trimmed() << QString::fromUtf8(remap).trimmed();
        return runTool(u"pactl"_s, {u"set-default-source"_s, u"voice_mic"_s});
    }
    // Sentences with a second of silence between them, a chunk each, for about a minute.
    bool speak()
    {
        const QString wav = TestEnvironment::home() + u"/voice.wav"_s;
        if (!QFile::exists(wav)) {
            QString ssml = u"<speak>"_s;
            for (int i = 0; i < 12; ++i)
                ssml += u"We go over the budget for the next quarter and who takes the migration. <break time=\"1200ms\"/>"_s;
            ssml += u"</speak>"_s;
            if (!runTool(u"espeak-ng"_s, {u"-m"_s, u"-w"_s, wav, ssml}))
                return false;
        }
        voice.start(u"paplay"_s, {u"-d"_s, u"voice_sink"_s, wav});
        return voice.waitForStarted();
    }
    void fallSilent()
    {
        if (voice.state() != QProcess::NotRunning) {
            voice.kill();
            voice.waitForFinished();
        }
    }
    ~SpokenMicrophone()
    {
        fallSilent();
        if (!previous.isEmpty())
            runTool(u"pactl"_s, {u"set-default-source"_s, previous});
        for (auto module = modules.crbegin(); module != modules.crend(); ++module)
            runTool(u"pactl"_s, {u"unload-module"_s, *module});
    }
};

// An X server of the test's own, for a program whose display the test ends.
struct PrivateDisplay {
    QProcess server;
    QString name;

    bool start()
    {
        // -noreset: an X server by default resets when its last client leaves and turns clients
        // away meanwhile; the check below is such a client, and the program that connected
        // right after it aborted ("could not connect to display") in 4 of 25 starts here.
        server.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1440x900x24"_s, u"-nolisten"_s, u"tcp"_s,
                                 u"-noreset"_s});
        if (!server.waitForStarted())
            return false;
        TestEnvironment::waitFor([&] { return server.canReadLine() || server.state() == QProcess::NotRunning; }, 30s);
        const QString number = QString::fromLatin1(server.readLine()).trimmed();
        name = number.isEmpty() ? QString() : u":"_s + number;
        // Ours once a client is answered there.
        return !name.isEmpty() && TestEnvironment::waitFor([&] {
            return runTool(u"xprop"_s, {u"-display"_s, name, u"-root"_s, u"-len"_s, u"0"_s, u"_NET_SUPPORTED"_s});
        }, 30s);
    }
    void end()
    {
        server.terminate();
        server.waitForFinished(30'000);
    }
    ~PrivateDisplay()
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished();
        }
    }
};

class MeetingEndingsSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        meetings = seedGuestWithoutMeetings();
        // Every chunk gets words of its own.
        server.reset();
        for (int i = 0; i < 60; ++i) {
            const std::string n = std::to_string(i);
            server.reply("POST", kGroqTranscription,
                         {.body = R"({"text":"alpha)" + n + " bravo" + n + " charlie" + n + R"("})"});
        }
    }

    QProcessEnvironment environment(const QString &display = {}) const
    {
        QProcessEnvironment env = RunningProgram::sessionEnvironment();
        RunningProgram::pointServicesAt(env, server, server);
        env.insert(u"GROQ_API_KEY"_s, u"groq-key"_s);
        // The end's waits are what these tests check, not their speed on a busy machine.
        env.insert(u"ORVELLA_EXIT_DRAIN_MS"_s, u"120000"_s);
        if (!display.isEmpty())
            env.insert(u"DISPLAY"_s, display);
        return env;
    }

    // The program started (on `display`; empty: the session's) and recording a meeting until
    // `lines` lines show.
    void startAndRecord(RunningProgram &program, SpokenMicrophone &microphone, int lines, QStringList *shown,
                        const QString &display = {})
    {
        ASSERT_TRUE(program.start(environment(display), QProcess::MergedChannels));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log()) << qPrintable(program.output());
        ASSERT_NO_FATAL_FAILURE(recordLines(program, microphone, lines, shown));
    }

    // Starts a meeting in `program`, speaks into it and waits until its live transcript has
    // shown `count` lines; their texts.
    void recordLines(RunningProgram &program, SpokenMicrophone &microphone, int count, QStringList *shown)
    {
        ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s, u"Record meeting"_s}));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting mode started"_s)) << qPrintable(program.log());
        ASSERT_TRUE(microphone.speak());
        static const QRegularExpression line(u"\\[Murmo\\] Meeting segment \\d+ \\[[^\\]]*\\]: '([^']*)'"_s);
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&] {
                shown->clear();
                for (const QRegularExpressionMatch &match : line.globalMatch(program.log()))
                    *shown << match.captured(1);
                return shown->size() >= count;
            },
            2min))
            << qPrintable(program.log());
    }

    // From now on the microphone is silent and the speech service hears no words in a chunk:
    // the meeting gets no further line.
    void noMoreLines(SpokenMicrophone &microphone)
    {
        microphone.fallSilent();
        server.reset();
        server.reply("POST", kGroqTranscription, {.body = R"({"text":""})"});
    }

    // The text of the meeting's live copy once it holds every one of `texts`; empty when it does
    // not within half a minute.
    QString liveCopyWith(const QStringList &texts) const
    {
        QString text;
        TestEnvironment::waitFor(
            [&] {
                const QStringList live = QDir(meetings).entryList({u"*.md.recording"_s}, QDir::Files);
                text = live.size() == 1 ? readText(meetings + u'/' + live.front()) : QString();
                return std::all_of(texts.begin(), texts.end(), [&](const QString &t) { return text.contains(t); });
            },
            30s);
        return std::all_of(texts.begin(), texts.end(), [&](const QString &t) { return text.contains(t); }) ? text
                                                                                                          : QString();
    }

    // Types `text` into the program's text field named `field`, as a person does once a screen
    // reader has moved there.
    static void typeInto(const QString &field, const QString &text)
    {
        QString out, err;
        ASSERT_TRUE(RunningProgram::runScript(QStringLiteral(ORVELLA_ATSPI_FOCUS), {u"Orvella"_s, field}, &out, &err, 2min))
            << qPrintable(err);
        ASSERT_TRUE(PersonKeys::type(text));
    }

    // The audio files in `folder` and the folders in it.
    static QStringList audioIn(const QDir &folder)
    {
        QStringList files;
        QDirIterator it(folder.path(), {u"*.wav"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // The meeting files of the folder (the live copy of one being recorded not among them).
    QStringList meetingFiles() const { return QDir(meetings).entryList({u"*.md"_s}, QDir::Files); }

    // A new start lists the one meeting, and its detail shows every line of `lines`.
    void expectListedWith(const QStringList &lines)
    {
        RunningProgram program;
        ASSERT_TRUE(program.start(environment(), QProcess::MergedChannels));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
        ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s}));
        const QString row = meetingRow(u"Meeting, "_s);
        ASSERT_FALSE(row.isEmpty()) << "the meeting is not listed\n" << qPrintable(program.log());
        ASSERT_NO_FATAL_FAILURE(press({row}));
        QStringList missing;
        EXPECT_TRUE(TestEnvironment::waitFor(
            [&] {
                const QList<RunningProgram::Element> elements = RunningProgram::tree(u"Back to Meetings"_s);
                missing.clear();
                for (const QString &text : lines) {
                    if (std::none_of(elements.begin(), elements.end(),
                                     [&](const RunningProgram::Element &e) { return e.name.endsWith(u": "_s + text); }))
                        missing << text;
                }
                return missing.isEmpty();
            },
            60s))
            << "lines not shown: " << qPrintable(missing.join(u", "_s)) << "\n"
            << qPrintable(meetingFiles().isEmpty() ? QString() : readText(meetings + u'/' + meetingFiles().front()));
        EXPECT_TRUE(program.stop());
    }

    FakeHttpServer server;
    QString meetings;
};

} // namespace

// Killed during a meeting: what the live transcript showed is on disk within seconds, and the
// next start lists the meeting with those lines.
TEST_F(MeetingEndingsSessionTest, AMeetingKilledMidwayIsListedAtTheNextStart)
{
    SpokenMicrophone microphone;
    ASSERT_TRUE(microphone.load());
    QStringList shown;
    {
        RunningProgram program;
        ASSERT_NO_FATAL_FAILURE(startAndRecord(program, microphone, 3, &shown));
        // On disk within a few seconds of being shown, in whatever meeting file (not in one
        // still being written).
        auto onDisk = [&] {
            QString all;
            for (const QString &name : QDir(meetings).entryList({u"*.md"_s, u"*.recording"_s}, QDir::Files))
                all += readText(meetings + u'/' + name);
            return std::all_of(shown.begin(), shown.end(), [&](const QString &text) { return all.contains(text); });
        };
        ASSERT_TRUE(TestEnvironment::waitFor(onDisk, 30s)) << qPrintable(QDir(meetings).entryList().join(u", "_s));
        EXPECT_TRUE(meetingFiles().isEmpty()) << "listed while it records";
        ASSERT_TRUE(program.signal(SIGKILL));
        ASSERT_FALSE(program.waitForExit(60s));
    }
    ASSERT_NO_FATAL_FAILURE(expectListedWith(shown));
    ASSERT_EQ(meetingFiles().size(), 1);
    EXPECT_EQ(QDir(meetings).entryList({u"*.recording*"_s}, QDir::Files), QStringList()) << "the live copy became it";
}

// Killed while a chunk waits on a slow speech service: the next start keeps that chunk's audio
// with its meeting, named in the transcript where "Transcribe again" finds it, tells which
// meeting it belongs to (not a dictation), and leaves nothing in the temporary folder.
TEST_F(MeetingEndingsSessionTest, AChunkAtASlowRecogniserWhenKilledIsKeptWithItsMeeting)
{
    const QDir temporary(DataFolder::privateTempDir());
    const QDir failed(DataFolder::filePath(u"failed_recordings"_s));
    for (const QString &file : audioIn(temporary)) // the tests share a home
        QFile::remove(file);
    QDir(failed.path()).removeRecursively();
    SpokenMicrophone microphone;
    ASSERT_TRUE(microphone.load());
    QStringList shown;
    QStringList left;
    {
        RunningProgram program;
        ASSERT_NO_FATAL_FAILURE(startAndRecord(program, microphone, 1, &shown));
        server.reset(); // from now on the service answers far later than the kill comes
        server.reply("POST", kGroqTranscription, {.body = R"({"text":"never shown"})", .delay = 120s});
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !server.requests("POST", kGroqTranscription).empty(); }, 2min))
            << qPrintable(program.log());
        ASSERT_TRUE(program.signal(SIGKILL));
        ASSERT_FALSE(program.waitForExit(60s));
        left = audioIn(temporary);
        ASSERT_FALSE(left.filter(QRegularExpression(u"/(?!murmo_pre_)[^/]+$"_s)).isEmpty())
            << "the killed program left no chunk\n" << qPrintable(program.log());
    }
    const qsizetype chunksLeft = left.filter(QRegularExpression(u"/(?!murmo_pre_)[^/]+$"_s)).size();

    server.reset();
    server.reply("POST", kGroqTranscription, {.body = R"({"text":"We opened with the budget"})"});
    NotificationDaemon notifications;
    RunningProgram program;
    ASSERT_TRUE(program.start(environment(), QProcess::MergedChannels));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    const auto told = [&] {
        const auto calls = notifications.notifyCalls();
        return std::any_of(calls.begin(), calls.end(), [](const auto &call) {
            return call.summary == u"Meeting audio kept from before Orvella ended"_s
                   && call.body.startsWith(u"Orvella ended before it could transcribe part of \u201cMeeting\u201d of "_s);
        });
    };
    EXPECT_TRUE(TestEnvironment::waitFor(told)) << qPrintable(program.log());
    ASSERT_EQ(meetingFiles().size(), 1u) << qPrintable(QDir(meetings).entryList().join(u", "_s));
    const QString path = meetings + u'/' + meetingFiles().front();
    const QString text = readText(path);
    QStringList kept;
    static const QRegularExpression mark(u"\\[Audio not transcribed, kept in ([^\\]]+)\\]"_s);
    for (const QRegularExpressionMatch &match : mark.globalMatch(text))
        kept << match.captured(1);
    EXPECT_EQ(kept.size(), chunksLeft) << qPrintable(text);
    for (const QString &name : kept)
        EXPECT_TRUE(QFileInfo::exists(meetings + u'/' + name)) << qPrintable(name);
    EXPECT_TRUE(text.contains(shown.front())) << "the line shown before the kill";
    EXPECT_EQ(audioIn(temporary), QStringList());
    EXPECT_FALSE(failed.exists() && !failed.entryList(QDir::Files).isEmpty()) << "kept as a dictation";
    EXPECT_FALSE(program.log().contains(u"keeping them in failed_recordings"_s)) << qPrintable(program.log());

    // "Transcribe again" in the meeting's detail gives the kept audio its text.
    ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s}));
    const QString row = meetingRow(u"Meeting, "_s);
    ASSERT_FALSE(row.isEmpty()) << qPrintable(program.log());
    ASSERT_NO_FATAL_FAILURE(press({row}));
    ASSERT_NO_FATAL_FAILURE(press({u"Transcribe again"_s}));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !readText(path).contains(u"Audio not transcribed"_s); }, 60s))
        << qPrintable(readText(path)) << qPrintable(program.log());
    EXPECT_EQ(readText(path).count(u"We opened with the budget"_s), chunksLeft);
    EXPECT_TRUE(program.stop());
}

// What the user sets during a meeting with no line after it (the notes, a speaker's name, a
// bookmark) is on disk within seconds: killed then, the next start recovers the meeting with
// each. A meeting with notes and nothing transcribed, stopped, is saved with them and shows its
// review.
TEST_F(MeetingEndingsSessionTest, WhatTheUserSetsWithNoLineAfterItSurvivesAKill)
{
    SpokenMicrophone microphone;
    ASSERT_TRUE(microphone.load());
    QStringList shown;
    {
        RunningProgram program;
        ASSERT_NO_FATAL_FAILURE(startAndRecord(program, microphone, 1, &shown));
        noMoreLines(microphone);
        const QString line = u"[Murmo] Meeting segment "_s;
        ASSERT_FALSE(liveCopyWith(shown).isEmpty()) << "the lines shown are not on disk";
        const int lines = program.logCount(line);

        const QList<RunningProgram::Element> elements = RunningProgram::tree(u"Your notes"_s);
        const auto chip = std::find_if(elements.begin(), elements.end(), [](const RunningProgram::Element &e) {
            return e.role == u"push button"_s && e.name.startsWith(u"Rename "_s);
        });
        ASSERT_NE(chip, elements.end()) << qPrintable(RunningProgram::describe(elements).left(4000));
        const QString speaker = chip->name.mid(int(qstrlen("Rename ")));
        ASSERT_NO_FATAL_FAILURE(press({chip->name}));
        ASSERT_NO_FATAL_FAILURE(typeInto(u"Name of "_s + speaker, u"Dana"_s));
        ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
        ASSERT_NO_FATAL_FAILURE(press({u"Bookmark this moment"_s}));
        ASSERT_NO_FATAL_FAILURE(typeInto(u"Your notes"_s, u"Ask about the budget"_s));

        const QString live = liveCopyWith({u"Ask about the budget"_s, u"=Dana"_s, u"\nbookmarks: "_s});
        EXPECT_FALSE(live.isEmpty()) << "not on disk without a further line\n"
                                     << qPrintable(liveCopyWith({}));
        EXPECT_EQ(program.logCount(line), lines) << "a line came after them\n" << qPrintable(program.log());
        ASSERT_TRUE(program.signal(SIGKILL));
        ASSERT_FALSE(program.waitForExit(60s));
    }
    ASSERT_NO_FATAL_FAILURE(expectListedWith(shown));
    ASSERT_EQ(meetingFiles().size(), 1) << qPrintable(QDir(meetings).entryList().join(u", "_s));
    const QString recovered = readText(meetings + u'/' + meetingFiles().front());
    EXPECT_TRUE(recovered.contains(u"## My Notes\n\nAsk about the budget"_s)) << qPrintable(recovered);
    EXPECT_TRUE(recovered.contains(u"] Dana:**"_s)) << qPrintable(recovered);
    EXPECT_TRUE(recovered.contains(u"\nbookmarks: "_s)) << qPrintable(recovered);
    EXPECT_EQ(QDir(meetings).entryList({u"*.recording*"_s}, QDir::Files), QStringList());

    // Notes and nothing said, stopped: saved, and the review shows them.
    ASSERT_TRUE(QDir(meetings).removeRecursively());
    RunningProgram program;
    ASSERT_TRUE(program.start(environment(), QProcess::MergedChannels));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s, u"Record meeting"_s}));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting mode started"_s)) << qPrintable(program.log());
    ASSERT_NO_FATAL_FAILURE(typeInto(u"Your notes"_s, u"Only notes"_s));
    EXPECT_FALSE(liveCopyWith({u"Only notes"_s}).isEmpty()) << "not kept while it records";
    ASSERT_NO_FATAL_FAILURE(press({u"Stop"_s}));
    EXPECT_FALSE(RunningProgram::tree(u"Your notes: Only notes"_s).isEmpty()) << "no review";
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return meetingFiles().size() == 1; }, 30s)) << qPrintable(program.log());
    EXPECT_EQ(program.logCount(u"[Murmo] Meeting segment "_s), 0);
    EXPECT_TRUE(program.stop());
    ASSERT_EQ(meetingFiles().size(), 1) << qPrintable(QDir(meetings).entryList().join(u", "_s));
    EXPECT_TRUE(readText(meetings + u'/' + meetingFiles().front()).contains(u"## My Notes\n\nOnly notes"_s))
        << qPrintable(readText(meetings + u'/' + meetingFiles().front()));
}

// The display gone (a private X server ended under the program) and the terminal closed
// (SIGHUP): each ends the program the way SIGTERM does, the meeting stopped and saved whole.
TEST_F(MeetingEndingsSessionTest, TheEndOfTheDisplayOrTheTerminalSavesTheMeeting)
{
    for (const bool display : {true, false}) {
        SCOPED_TRACE(display ? "the display ends" : "SIGHUP");
        SetUp();
        SpokenMicrophone microphone;
        ASSERT_TRUE(microphone.load());
        PrivateDisplay own;
        if (display) {
            ASSERT_TRUE(own.start());
        }
        QStringList shown;
        {
            RunningProgram program;
            ASSERT_NO_FATAL_FAILURE(startAndRecord(program, microphone, 2, &shown, own.name));
            if (display)
                own.end();
            else
                ASSERT_TRUE(program.signal(SIGHUP));
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return !program.running(); }, 3min));
            const QString log = program.log();
            EXPECT_TRUE(log.contains(u"[Murmo] Meeting mode stopped — "_s)) << qPrintable(log);
            if (display) {
                EXPECT_TRUE(log.contains(u"[Murmo] The display has ended"_s)) << qPrintable(program.output());
                EXPECT_TRUE(log.contains(u"[Murmo] Ended with the display"_s)) << qPrintable(program.output());
            } else {
                EXPECT_TRUE(program.exitedCleanly()) << qPrintable(program.ending(false)) << '\n' << qPrintable(program.output());
            }
        }
        ASSERT_EQ(meetingFiles().size(), 1) << qPrintable(QDir(meetings).entryList().join(u", "_s));
        EXPECT_EQ(QDir(meetings).entryList({u"*.recording*"_s}, QDir::Files), QStringList()) << "saved by the stop";
        ASSERT_NO_FATAL_FAILURE(expectListedWith(shown));
    }
}

// "Quit Orvella" during a meeting whose last chunk the speech service is slow to answer: the
// meeting stops at once and the pill says it is being saved ("Meeting · Saving…") while the
// quit waits for that chunk (5 s, then its audio is kept) and for the program's tasks. The
// answer that comes during that last wait takes the kept audio's place in the file: nothing
// said is lost either way.
TEST_F(MeetingEndingsSessionTest, QuitDuringAMeetingSaysTheMeetingIsBeingSaved)
{
    SpokenMicrophone microphone;
    ASSERT_TRUE(microphone.load());
    RunningProgram program;
    ASSERT_TRUE(program.start(environment(), QProcess::MergedChannels));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    QStringList shown;
    ASSERT_NO_FATAL_FAILURE(recordLines(program, microphone, 1, &shown));
    server.reset();
    for (int i = 0; i < 4; ++i)
        server.reply("POST", kGroqTranscription, {.body = R"({"text":"And the last words"})", .delay = 30'000ms});

    ASSERT_NO_FATAL_FAILURE(press({u"Quit Orvella"_s}));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Quitting: saving the meeting"_s)) << qPrintable(program.log());
    EXPECT_TRUE(RunningProgram::waitForWindow(u"Orvella pill"_s)) << "nothing says why the program stays";
    // Drawn: the pill's row at the top centre of the screen (48 px down, 34 high) is lit.
    QImage screen;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        int lit = 0;
        for (int x = screen.width() / 2 - 60; x < screen.width() / 2 + 60; ++x)
            lit += qGray(screen.pixel(x, 48 + 17)) > 40;
        return lit > 20;
    })) << "the pill is not drawn";
    QDir().mkpath(QStringLiteral(ORVELLA_SCREENSHOT_DIR));
    screen.save(QStringLiteral(ORVELLA_SCREENSHOT_DIR) + u"/quit-during-a-meeting.png"_s);
    EXPECT_TRUE(program.waitForExit(3min)) << qPrintable(program.output());
    ASSERT_EQ(meetingFiles().size(), 1);
    const QString saved = readText(meetings + u'/' + meetingFiles().front());
    EXPECT_TRUE(saved.contains(shown.front())) << qPrintable(saved);
    const QStringList audio = QDir(meetings).entryList({u"*.wav"_s}, QDir::Files);
    if (saved.contains(u"And the last words"_s)) {
        EXPECT_TRUE(audio.isEmpty()) << "transcribed, its kept audio goes";
        EXPECT_FALSE(saved.contains(u"Audio not transcribed"_s)) << qPrintable(saved);
    } else {
        // The last chunk, and on a busy machine one cut before the quit whose answer was not
        // back: each kept and named in the transcript.
        ASSERT_FALSE(audio.isEmpty()) << qPrintable(program.log());
        for (const QString &kept : audio)
            EXPECT_TRUE(saved.contains(u"[Audio not transcribed, kept in "_s + kept + u"]"_s)) << qPrintable(saved);
    }
}

// Every way out of a review whose file could not be written (its name taken by a folder, as a
// full disk or an unwritable folder does): the tray's "Meeting Mode" (to start the next
// meeting), the call prompt's "Record" and the calendar reminder's "Start Meeting Mode" (each
// starts the next meeting), "Quit Orvella" and SIGTERM each write the review once more; when
// that still fails the meeting is kept for the next start and the user is told; and a quit once
// the file can be written saves it then. The next start lists the meeting with every line
// either way.
TEST_F(MeetingEndingsSessionTest, EveryWayOutOfAnUnsavedReviewKeepsIt)
{
    enum class Way { trayMeetingMode, callPrompt, calendar, quit, sigterm, quitOnceWritable };
    for (const Way way : {Way::trayMeetingMode, Way::callPrompt, Way::calendar, Way::quit, Way::sigterm,
                          Way::quitOnceWritable}) {
        const char *names[] = {"the tray's Meeting Mode", "the call prompt's Record", "the calendar's Start Meeting Mode",
                               "Quit Orvella", "SIGTERM", "Quit once writable"};
        SCOPED_TRACE(names[int(way)]);
        SetUp();
        if (way == Way::calendar) {
            // Calendar reminders on, and a meeting of the calendar under way.
            TestEnvironment::writeFile(DataFolder::filePath(u"config.json"_s), R"({"calendar_meeting_detection": true})");
            const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-300);
            const QString stamp = u"yyyyMMdd'T'HHmmss'Z'"_s;
            TestEnvironment::writeFile(
                DataFolder::filePath(u"calendars/work.ics"_s),
                (u"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvella tests//EN\r\nBEGIN:VEVENT\r\n"
                 "UID:review-1@example.com\r\nSUMMARY:Design review\r\nDTSTART:"_s
                 + start.toString(stamp) + u"\r\nDTEND:"_s + start.addSecs(3600).toString(stamp)
                 + u"\r\nLOCATION:https://meet.google.com/abc-defg-hij\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"_s)
                    .toUtf8());
        } else {
            QFile::remove(DataFolder::filePath(u"config.json"_s));
            QFile::remove(DataFolder::filePath(u"calendars/work.ics"_s));
        }
        NotificationDaemon notifications;
        auto told = [&](const QString &summary) {
            // A calendar read every 30 s offers the meeting at the first one with none recording.
            return TestEnvironment::waitFor([&] {
                const auto calls = notifications.notifyCalls();
                return std::any_of(calls.begin(), calls.end(), [&](const auto &call) { return call.summary == summary; });
            }, 90s);
        };
        std::optional<TrayPanel> tray(std::in_place);
        TrayPanel &panel = *tray;
        ASSERT_TRUE(panel.start()) << "python3-dbusmock is installed by scripts/install-deps";
        SpokenMicrophone microphone;
        ASSERT_TRUE(microphone.load());
        QStringList shown;
        QString blocked;
        std::vector<std::unique_ptr<QProcess>> callers;
        {
            RunningProgram program;
            ASSERT_TRUE(program.start(environment(), QProcess::MergedChannels));
            ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
            // With a tray the program starts in it.
            ASSERT_TRUE(panel.click(u"Open Orvella"_s)) << qPrintable(program.log());
            ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
            ASSERT_NO_FATAL_FAILURE(recordLines(program, microphone, 2, &shown));
            // The meeting's file name, taken by a folder: the stop cannot write it.
            QStringList live;
            ASSERT_TRUE(TestEnvironment::waitFor([&] {
                live = QDir(meetings).entryList({u"*.md.recording"_s}, QDir::Files);
                return live.size() == 1;
            }, 30s));
            blocked = meetings + u'/' + live.front().chopped(int(qstrlen(".recording")));
            ASSERT_TRUE(QDir().mkpath(blocked + u"/in-the-way"_s));
            ASSERT_NO_FATAL_FAILURE(press({u"Stop"_s}));
            ASSERT_TRUE(program.waitForLog(u"[Murmo] ERROR: Meeting transcript not saved to "_s)) << qPrintable(program.log());
            const QString kept = u"[Murmo] ERROR: Meeting not saved: "_s;
            // Each start says so twice (the window's and the meeting's line).
            const QString started = u"[Murmo] Meeting mode started"_s;
            const int startedBefore = program.logCount(started);
            switch (way) {
            case Way::trayMeetingMode:
            case Way::callPrompt:
            case Way::calendar:
                if (way == Way::trayMeetingMode) {
                    ASSERT_TRUE(panel.click(u"Meeting Mode"_s)) << qPrintable(program.log());
                } else {
                    // The next meeting says nothing: this one is the meeting listed.
                    noMoreLines(microphone);
                    if (way == Way::callPrompt) {
                        callers.push_back(WalkedHome::startAsZoom(u"parec"_s, {u"--raw"_s, u"/dev/null"_s}));
                        callers.push_back(WalkedHome::startAsZoom(u"paplay"_s, {u"--raw"_s, u"/dev/zero"_s}));
                        ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella call prompt"_s)) << qPrintable(program.log());
                        ASSERT_NO_FATAL_FAILURE(press({u"Record"_s}));
                    } else {
                        // The reminder the start posted (the daemon numbers them from 1).
                        const QString reminder = u"Meeting starting: Design review"_s;
                        ASSERT_TRUE(told(reminder)) << qPrintable(program.log());
                        const auto calls = notifications.notifyCalls();
                        const auto found = std::find_if(calls.begin(), calls.end(),
                                                        [&](const auto &call) { return call.summary == reminder; });
                        ASSERT_TRUE(notifications.invoke(uint(found - calls.begin()) + 1, u"murmo.meeting.start"_s));
                    }
                    ASSERT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(started) >= startedBefore + 2; }))
                        << qPrintable(program.log());
                }
                ASSERT_TRUE(program.waitForLog(kept)) << qPrintable(program.log());
                EXPECT_TRUE(told(u"This meeting is not saved"_s)) << "not told";
                // Writable again: the next stop or the quit writes it.
                ASSERT_TRUE(QDir(blocked).removeRecursively());
                EXPECT_TRUE(program.stop()) << qPrintable(program.log());
                EXPECT_TRUE(program.log().contains(u"[Murmo] Meeting saved after all: "_s)) << qPrintable(program.log());
                EXPECT_TRUE(told(u"Your meeting is saved now"_s)) << "not told";
                break;
            case Way::quit:
            case Way::sigterm:
                if (way == Way::quit)
                    ASSERT_TRUE(panel.click(u"Quit Orvella"_s));
                else
                    ASSERT_TRUE(program.signal(SIGTERM));
                ASSERT_TRUE(program.waitForExit(3min)) << qPrintable(program.output());
                EXPECT_TRUE(program.log().contains(kept)) << qPrintable(program.log());
                ASSERT_TRUE(QDir(blocked).removeRecursively());
                EXPECT_EQ(QDir(meetings).entryList({u"*.md.recording"_s}, QDir::Files).size(), 1) << "kept on disk";
                break;
            case Way::quitOnceWritable:
                ASSERT_TRUE(QDir(blocked).removeRecursively());
                ASSERT_TRUE(panel.click(u"Quit Orvella"_s));
                ASSERT_TRUE(program.waitForExit(3min)) << qPrintable(program.output());
                EXPECT_EQ(meetingFiles().size(), 1) << "written at the quit\n" << qPrintable(program.log());
                EXPECT_EQ(QDir(meetings).entryList({u"*.recording*"_s}, QDir::Files), QStringList());
                break;
            }
        }
        for (const std::unique_ptr<QProcess> &caller : callers) {
            caller->kill();
            caller->waitForFinished();
        }
        tray.reset(); // the next start opens its window
        ASSERT_NO_FATAL_FAILURE(expectListedWith(shown));
        EXPECT_EQ(meetingFiles().size(), 1) << qPrintable(QDir(meetings).entryList().join(u", "_s));
        EXPECT_EQ(QDir(meetings).entryList({u"*.recording*"_s}, QDir::Files), QStringList());
    }
}

// The route out of a review whose file cannot be written (the meetings folder made read-only)
// while the speech service answers the meeting's last chunks late: the tray's "Meeting Mode" (a
// fresh page) or the call prompt's "Record" (the next meeting). What comes back after it is the
// finished meeting's: once the folder can be written again, the next stop saves it with every
// line the speech service gave it (and the notes made once its last line was in, when the next
// meeting closed it), tells that it is saved, and leaves no live copy of it.
TEST_F(MeetingEndingsSessionTest, WhatComesAfterAnUnsavedReviewClosesIsSavedWithIt)
{
    enum class Way { trayMeetingMode, callPrompt };
    for (const Way way : {Way::trayMeetingMode, Way::callPrompt}) {
        SCOPED_TRACE(way == Way::trayMeetingMode ? "the tray's Meeting Mode" : "the call prompt's Record");
        SetUp();
        // The first two chunks are answered at once, every later one in about 18 s, a byte each
        // half second (so that the request is slow but never stalls; sent as a type the server
        // does not compress, which would hold the bytes back to the end): long enough for the
        // way out to come first.
        server.reset();
        auto words = [](int i) { return u"alpha%1 bravo%1 charlie%1"_s.arg(i); };
        for (int i = 0; i < 40; ++i) {
            server.reply("POST", kGroqTranscription,
                         {.headers = {{"Content-Type", "application/octet-stream"}},
                          .body = R"({"text":")" + words(i).toStdString() + R"("})",
                          .trickle = i < 2 ? 0ms : 500ms});
        }
        NotificationDaemon notifications;
        auto told = [&](const QString &summary) {
            return TestEnvironment::waitFor([&] {
                const auto calls = notifications.notifyCalls();
                return std::any_of(calls.begin(), calls.end(), [&](const auto &call) { return call.summary == summary; });
            }, 60s);
        };
        std::optional<TrayPanel> tray;
        SpokenMicrophone microphone;
        ASSERT_TRUE(microphone.load());
        std::vector<std::unique_ptr<QProcess>> callers;
        auto setWritable = [&](bool writable) {
            QFile::Permissions mode = QFile::ReadOwner | QFile::ExeOwner;
            if (writable)
                mode |= QFile::WriteOwner;
            return QFile::setPermissions(meetings, mode);
        };
        QString saved;
        QStringList said;
        {
            RunningProgram program;
            program.withoutFileOverride(); // as a user's program runs: a read-only folder is one
            QProcessEnvironment env = environment();
            env.insert(u"GEMINI_API_KEY"_s, u"gemini-key"_s);
            env.insert(u"ORVELLA_REQUEST_BOUND_MS"_s, u"180000"_s);
            ASSERT_TRUE(program.start(env, QProcess::MergedChannels));
            ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
            // Without a tray the main window opens; one that comes later gets the icon, and
            // its "Meeting Mode".
            ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
            if (way == Way::trayMeetingMode) {
                tray.emplace();
                ASSERT_TRUE(tray->start()) << "python3-dbusmock is installed by scripts/install-deps";
            }
            QStringList shown;
            ASSERT_NO_FATAL_FAILURE(recordLines(program, microphone, 2, &shown));
            ASSERT_FALSE(liveCopyWith(shown).isEmpty()) << "the lines shown are not on disk";
            ASSERT_TRUE(setWritable(false));
            ASSERT_NO_FATAL_FAILURE(press({u"Stop"_s}));
            ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting mode stopped"_s)) << qPrintable(program.log());
            EXPECT_TRUE(program.log().contains(u"[Murmo] ERROR: Meeting transcript not saved to "_s))
                << qPrintable(program.log());
            // Every chunk of the meeting is with the speech service (its last one sent at the
            // stop): what it answers is what the meeting said.
            const int chunks = program.logCount(u"[Murmo] Meeting chunk triggered"_s)
                               + (program.log().contains(u"[Murmo] Final chunk was empty"_s) ? 0 : 1);
            ASSERT_TRUE(TestEnvironment::waitFor(
                [&] { return int(server.requests("POST", kGroqTranscription).size()) >= chunks; }))
                << chunks << " chunks\n" << qPrintable(program.log());
            const int requests = int(server.requests("POST", kGroqTranscription).size());
            for (int i = 0; i < requests; ++i)
                said << words(i);
            ASSERT_GT(requests, 2) << "no chunk is answered late";
            noMoreLines(microphone); // the next meeting says nothing
            server.reply("POST", "/v1beta/models/gemini-2.0-flash:generateContent",
                         {.body = R"({"candidates":[{"content":{"parts":[{"text":"TITLE: Quarter budget\n\nSUMMARY:\n)"
                                  R"(The release moves a week.\n"}]}}]})"});

            // Each start says so twice (the window's and the meeting's line).
            const QString started = u"[Murmo] Meeting mode started"_s;
            int startedBefore = program.logCount(started);
            if (way == Way::trayMeetingMode) {
                ASSERT_TRUE(tray->click(u"Meeting Mode"_s)) << qPrintable(program.log());
            } else {
                callers.push_back(WalkedHome::startAsZoom(u"parec"_s, {u"--raw"_s, u"/dev/null"_s}));
                callers.push_back(WalkedHome::startAsZoom(u"paplay"_s, {u"--raw"_s, u"/dev/zero"_s}));
                ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella call prompt"_s)) << qPrintable(program.log());
                ASSERT_NO_FATAL_FAILURE(press({u"Record"_s}));
                ASSERT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(started) >= startedBefore + 2; }))
                    << qPrintable(program.log());
            }
            EXPECT_TRUE(told(u"This meeting is not saved"_s)) << "not told";
            const QString late = u"added to its finished meeting"_s;
            ASSERT_TRUE(program.waitForLog(late, 2min)) << "the way out came after the late lines\n"
                                                        << qPrintable(program.log());
            EXPECT_FALSE(program.log().left(program.log().indexOf(late)).contains(u"Meeting saved after all"_s));
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(late) == requests - 2; }, 2min))
                << qPrintable(program.log());
            if (way == Way::callPrompt) {
                ASSERT_TRUE(program.waitForLog(u"[Murmo] Enhanced meeting notes generated: Quarter budget"_s))
                    << qPrintable(program.log());
            }

            // Writable again: the next meeting's stop writes the finished one.
            ASSERT_TRUE(setWritable(true));
            if (way == Way::trayMeetingMode) {
                startedBefore = program.logCount(started);
                ASSERT_NO_FATAL_FAILURE(press({u"Record meeting"_s}));
                ASSERT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(started) >= startedBefore + 2; }))
                    << qPrintable(program.log());
            }
            ASSERT_NO_FATAL_FAILURE(press({u"Stop"_s}));
            ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting saved after all: "_s)) << qPrintable(program.log());
            EXPECT_TRUE(told(u"Your meeting is saved now"_s)) << "not told";
            const QStringList files = meetingFiles();
            ASSERT_EQ(files.size(), 1) << qPrintable(QDir(meetings).entryList().join(u", "_s));
            saved = readText(meetings + u'/' + files.front());
            EXPECT_TRUE(program.stop()) << qPrintable(program.log());
        }
        for (const std::unique_ptr<QProcess> &caller : callers) {
            caller->kill();
            caller->waitForFinished();
        }
        QStringList missing;
        for (const QString &text : said) {
            if (!saved.contains(text, Qt::CaseInsensitive)) // the service's first letter is made a capital
                missing << text;
        }
        EXPECT_TRUE(missing.isEmpty()) << "lines not saved: " << qPrintable(missing.join(u", "_s)) << "\n"
                                       << qPrintable(saved);
        if (way == Way::callPrompt) {
            EXPECT_TRUE(saved.startsWith(u"# Quarter budget\n"_s)) << qPrintable(saved);
            EXPECT_TRUE(saved.contains(u"The release moves a week."_s)) << qPrintable(saved);
        }
    }
}

// A meeting saved at last (its review closed unsaved by the tray's "Meeting Mode", the next
// meeting kept on disk meanwhile) leaves no live copy once it is saved, and deleting it deletes
// it: the next start lists neither it nor the next meeting once both are deleted, one from the
// Meetings tab's recent list and one from "All meetings".
TEST_F(MeetingEndingsSessionTest, ASavedMeetingLeavesNoLiveCopyAndADeletedOneStaysDeleted)
{
    std::optional<TrayPanel> tray;
    SpokenMicrophone microphone;
    ASSERT_TRUE(microphone.load());
    auto liveCopies = [&] { return QDir(meetings).entryList({u"*.recording*"_s}, QDir::Files); };
    {
        RunningProgram program;
        ASSERT_TRUE(program.start(environment(), QProcess::MergedChannels));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
        // Without a tray the main window opens; one that comes later gets the icon.
        ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
        tray.emplace();
        ASSERT_TRUE(tray->start()) << "python3-dbusmock is installed by scripts/install-deps";
        QStringList shown;
        ASSERT_NO_FATAL_FAILURE(recordLines(program, microphone, 1, &shown));
        ASSERT_FALSE(liveCopyWith(shown).isEmpty()) << "the lines shown are not on disk";
        // Its file's name taken by a folder: the stop cannot write it.
        const QString blocked = meetings + u'/' + liveCopies().front().chopped(int(qstrlen(".recording")));
        ASSERT_TRUE(QDir().mkpath(blocked + u"/in-the-way"_s));
        ASSERT_NO_FATAL_FAILURE(press({u"Stop"_s}));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] ERROR: Meeting transcript not saved to "_s)) << qPrintable(program.log());
        ASSERT_TRUE(tray->click(u"Meeting Mode"_s)) << qPrintable(program.log());
        ASSERT_TRUE(program.waitForLog(u"[Murmo] ERROR: Meeting not saved: "_s)) << qPrintable(program.log());

        // The next meeting, kept on disk while it records; the first one's file can be written
        // by its stop.
        const int segments = program.logCount(u"[Murmo] Meeting segment "_s);
        ASSERT_NO_FATAL_FAILURE(press({u"Record meeting"_s}));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(u"[Murmo] Meeting segment "_s) > segments; }, 2min))
            << qPrintable(program.log());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return liveCopies().size() == 2; }, 30s))
            << qPrintable(liveCopies().join(u", "_s));
        ASSERT_TRUE(QDir(blocked).removeRecursively());
        ASSERT_NO_FATAL_FAILURE(press({u"Stop"_s}));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting saved after all: "_s)) << qPrintable(program.log());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return meetingFiles().size() == 2; }))
            << qPrintable(QDir(meetings).entryList().join(u", "_s));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return liveCopies().isEmpty(); }, 30s))
            << "saved, yet kept as a live copy: " << qPrintable(liveCopies().join(u", "_s));

        // One deleted from the recent list, the other from "All meetings".
        ASSERT_NO_FATAL_FAILURE(press({u"Done"_s}));
        for (const bool fromHistory : {false, true}) {
            SCOPED_TRACE(fromHistory ? "All meetings" : "the recent list");
            if (fromHistory)
                ASSERT_NO_FATAL_FAILURE(press({u"All meetings"_s}));
            const QString row = meetingRow(u"Meeting, "_s);
            ASSERT_FALSE(row.isEmpty()) << qPrintable(program.log());
            const qsizetype before = meetingFiles().size();
            ASSERT_NO_FATAL_FAILURE(press({row, u"Delete this meeting"_s, u"Delete"_s}));
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return meetingFiles().size() == before - 1; }))
                << qPrintable(QDir(meetings).entryList().join(u", "_s));
        }
        EXPECT_TRUE(program.stop()) << qPrintable(program.log());
    }
    tray.reset();

    // The next start lists what the folder holds (a meeting of another program's, to know when
    // the list is read): none of the two comes back.
    TestEnvironment::writeFile(meetings + u"/meeting_2026-03-02_15-00-00.md"_s,
                               "# Budget review\n\n## Transcript\n\n**[0:00] Speaker 1:** The budget.\n");
    RunningProgram program;
    ASSERT_TRUE(program.start(environment(), QProcess::MergedChannels));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s}));
    ASSERT_FALSE(meetingRow(u"Budget review, "_s).isEmpty()) << qPrintable(program.log());
    EXPECT_TRUE(meetingFiles() == QStringList{u"meeting_2026-03-02_15-00-00.md"_s})
        << "a deleted meeting came back: " << qPrintable(meetingFiles().join(u", "_s)) << "\n" << qPrintable(program.log());
    EXPECT_FALSE(program.log().contains(u"[Murmo] Meeting recovered"_s)) << qPrintable(program.log());
    EXPECT_TRUE(program.stop());
}

// "Quit Orvella" over a review whose file cannot be written, in a meetings folder that stays
// read-only: the meeting cannot be kept as it is, and the notification says what is kept
// instead (the lines its live copy took while it was recorded, out of all it has), which is
// what the next start recovers once the folder can be written.
TEST_F(MeetingEndingsSessionTest, AQuitOverAnUnsavedReviewSaysWhatIsKept)
{
    NotificationDaemon notifications;
    SpokenMicrophone microphone;
    ASSERT_TRUE(microphone.load());
    QString body;
    qsizetype lines = 0;
    {
        RunningProgram program;
        program.withoutFileOverride(); // as a user's program runs: a read-only folder is one
        ASSERT_TRUE(program.start(environment(), QProcess::MergedChannels));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
        QStringList shown;
        ASSERT_NO_FATAL_FAILURE(recordLines(program, microphone, 1, &shown));
        ASSERT_FALSE(liveCopyWith(shown).isEmpty()) << "the lines shown are not on disk";
        ASSERT_TRUE(QFile::setPermissions(meetings, QFile::ReadOwner | QFile::ExeOwner));
        ASSERT_NO_FATAL_FAILURE(press({u"Stop"_s}));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] ERROR: Meeting transcript not saved to "_s)) << qPrintable(program.log());
        // Every chunk back (the last one's line came after the live copy's last write).
        const QString segment = u"[Murmo] Meeting segment "_s;
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            return program.logCount(segment) == int(server.requests("POST", kGroqTranscription).size());
        })) << qPrintable(program.log());
        lines = program.logCount(segment);
        ASSERT_NO_FATAL_FAILURE(press({u"Quit Orvella"_s}));
        ASSERT_TRUE(program.waitForExit(3min)) << qPrintable(program.output());
        const auto calls = notifications.notifyCalls();
        const auto told = std::find_if(calls.begin(), calls.end(),
                                       [](const auto &call) { return call.summary == u"This meeting is not saved"_s; });
        ASSERT_NE(told, calls.end()) << qPrintable(program.log());
        body = told->body;
    }
    const QStringList live = QDir(meetings).entryList({u"*.md.recording"_s}, QDir::Files);
    ASSERT_EQ(live.size(), 1) << qPrintable(QDir(meetings).entryList().join(u", "_s));
    const qsizetype kept = readText(meetings + u'/' + live.front()).count(u"\n**["_s);
    ASSERT_LT(kept, lines) << "the live copy holds every line: nothing to tell apart";
    EXPECT_FALSE(body.contains(u"Nothing of it"_s)) << qPrintable(body);
    EXPECT_TRUE(body.contains(u"(%1 of its %2 lines)"_s.arg(kept).arg(lines))) << qPrintable(body);

    // Writable again: the next start has those lines.
    ASSERT_TRUE(QFile::setPermissions(meetings, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    RunningProgram program;
    ASSERT_TRUE(program.start(environment(), QProcess::MergedChannels));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting recovered"_s)) << qPrintable(program.log());
    ASSERT_EQ(meetingFiles().size(), 1);
    EXPECT_EQ(readText(meetings + u'/' + meetingFiles().front()).count(u"\n**["_s), kept);
    EXPECT_TRUE(program.stop());
}
