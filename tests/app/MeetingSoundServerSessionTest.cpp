// A meeting whose sound server is killed and started again (as a service manager restarts a
// crashed PipeWire or PulseAudio): the live page says it does not record while the server is
// gone, the meeting records again once it is back, and its transcript marks the stretch it
// missed. The program runs on a sound server of the test's own (PrivateSoundServer.h), where a
// voice speaks into a microphone made of a sink's monitor, and a fake speech service answers.
#include "FakeHttpServer.h"
#include "MeetingSessionTools.h"
#include "PrivateSoundServer.h"
#include "RecordedProcess.h"
#include "RunningProgram.h"
#include "SessionTools.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using namespace MeetingSession;

const std::string kGroqTranscription = "/openai/v1/audio/transcriptions";
const QString kNotRecording = u"Not recording: the sound server cannot be reached. Recording goes on when it is back, "
                              u"and the transcript marks the gap."_s;
const QString kNoMicrophone = u"Not recording: no microphone is connected. Recording goes on once one is, and the "
                              u"transcript marks the gap."_s;
// The sound server's start-up: the sink the voice speaks into, and a microphone that hears it.
const QString kSink = u"load-module module-null-sink sink_name=voice_sink\nset-default-sink voice_sink\n"_s;
const QString kMicrophone = u"load-module module-remap-source source_name=voice_mic master=voice_sink.monitor\n"
                            u"set-default-source voice_mic\n"_s;

class MeetingSoundServerSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        meetings = seedGuestWithoutMeetings();
        for (int i = 0; i < 80; ++i) {
            const std::string n = std::to_string(i);
            speech.reply("POST", kGroqTranscription, {.body = R"({"text":"alpha)" + n + " bravo" + n + R"("})"});
        }
        const QString ssml = u"<speak>"_s
                             + QString(u"We go over the budget for the next quarter. <break time=\"1200ms\"/>"_s).repeated(6)
                             + u"</speak>"_s;
        voice = TestEnvironment::home() + u"/voice.wav"_s;
        ASSERT_TRUE(runTool(u"espeak-ng"_s, {u"-m"_s, u"-w"_s, voice, ssml}));
    }

    // Plays the sentences into the microphone's sink of the server that runs now.
    void speak()
    {
        if (player.state() != QProcess::NotRunning) {
            player.kill();
            player.waitForFinished();
        }
        player.start(u"paplay"_s, {u"-d"_s, u"voice_sink"_s, voice});
        ASSERT_TRUE(player.waitForStarted());
    }

    // The lines the live transcript has shown so far, from the log.
    QStringList shownLines() const
    {
        static const QRegularExpression line(u"\\[Murmo\\] Meeting segment \\d+ \\[[^\\]]*\\]: '([^']*)'"_s);
        QStringList shown;
        for (const QRegularExpressionMatch &match : line.globalMatch(program.log()))
            shown << match.captured(1);
        return shown;
    }

    // Whether the live page shows `name` within the bound.
    bool pageShows(const QString &name, std::chrono::milliseconds bound = 60s)
    {
        return TestEnvironment::waitFor([&] {
            tree = RunningProgram::tree(u"Orvella"_s);
            return RunningProgram::find(tree, {}, name) != nullptr;
        }, bound);
    }

    ~MeetingSoundServerSessionTest() override
    {
        if (player.state() != QProcess::NotRunning) {
            player.kill();
            player.waitForFinished();
        }
    }

    // The program started on the sound server of this test (running or not), set up; with
    // `replyBoundMs`, the time the sound server has to answer a request.
    void startProgram(const QString &replyBoundMs = {})
    {
        QProcessEnvironment env = RunningProgram::sessionEnvironment();
        RunningProgram::pointServicesAt(env, speech, speech);
        env.insert(u"GROQ_API_KEY"_s, u"groq-key"_s);
        if (!replyBoundMs.isEmpty())
            env.insert(u"ORVELLA_SOUND_SERVER_REPLY_MS"_s, replyBoundMs);
        ASSERT_TRUE(program.start(env, QProcess::MergedChannels));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    }

    // The line the transcript marks a gap with, once it and a line heard after it have shown.
    QString gapThenSpeech()
    {
        QStringList shown;
        qsizetype gapAt = -1;
        TestEnvironment::waitFor([&] {
            shown = shownLines();
            gapAt = shown.indexOf(QRegularExpression(u"\\[Not recorded from .*"_s));
            return gapAt >= 0 && shown.size() > gapAt + 1 && shown.last().startsWith(u"Alpha"_s);
        }, 2min);
        return gapAt >= 0 && shown.size() > gapAt + 1 ? shown.value(gapAt) : QString();
    }

    // Presses Stop and waits for the meeting file it saves to hold every one of `parts`; the
    // file's text in `saved`.
    void stopAndSave(const QStringList &parts, QString &saved)
    {
        ASSERT_NO_FATAL_FAILURE(press({u"Stop"_s}));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting mode stopped — "_s)) << qPrintable(program.log());
        QStringList files;
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            files = QDir(meetings).entryList({u"*.md"_s}, QDir::Files);
            return !files.isEmpty();
        }));
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            saved = readText(meetings + u'/' + files.front());
            return std::all_of(parts.begin(), parts.end(), [&](const QString &part) { return saved.contains(part); });
        })) << qPrintable(saved);
    }

    // What a meeting misses at first: no microphone at its start, no sound server at its start,
    // or the microphone unplugged while it records.
    enum class Missing { Microphone, Server, UnpluggedMicrophone };

    // The meeting misses `missing`: the live page says `page`; once a microphone is loaded and
    // made the default, or the server is back, the meeting records what is said, Stop saves it
    // with the gap marked (its line ends with `gapEnd`), and the program ends at SIGTERM.
    void recordsOnceTheMicrophoneComes(Missing missing, const QString &page, const QString &gapEnd)
    {
        PrivateSoundServer sound(missing == Missing::Microphone ? kSink : kSink + kMicrophone);
        QProcess server;
        ASSERT_TRUE(sound.start(server));
        const QString socket = sound.socket();
        if (missing == Missing::Server) {
            server.kill();
            server.waitForFinished();
        }
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s, u"Record meeting"_s}));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting mode started"_s)) << qPrintable(program.log());
        if (missing == Missing::UnpluggedMicrophone) {
            ASSERT_NO_FATAL_FAILURE(speak());
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return !shownLines().isEmpty(); }, 2min)) << qPrintable(program.log());
            // Unplugged: the server moves the recording to what is the default then, the
            // speakers' monitor.
            QByteArray modules;
            ASSERT_TRUE(runTool(u"pactl"_s, {u"-s"_s, socket, u"list"_s, u"short"_s, u"modules"_s}, &modules));
            QString remap;
            for (const QByteArray &line : modules.split('\n'))
                if (line.contains("module-remap-source"))
                    remap = QString::fromUtf8(line.split('\t').value(0));
            ASSERT_TRUE(runTool(u"pactl"_s, {u"-s"_s, socket, u"unload-module"_s, remap})) << modules.constData();
            ASSERT_TRUE(program.waitForLog(u"[Murmo] ERROR: Meeting input lost at "_s)) << qPrintable(program.log());
        }
        EXPECT_TRUE(pageShows(page)) << qPrintable(RunningProgram::describe(tree));

        // The microphone comes: with its server, or plugged in and chosen.
        if (missing == Missing::Server) {
            ASSERT_TRUE(sound.start(server));
        } else {
            ASSERT_TRUE(runTool(u"pactl"_s, {u"-s"_s, socket, u"load-module"_s, u"module-remap-source"_s,
                                             u"source_name=voice_mic"_s, u"master=voice_sink.monitor"_s}));
            // A source loaded a moment ago may not be known to a new client yet.
            ASSERT_TRUE(TestEnvironment::waitFor(
                [&] { return runTool(u"pactl"_s, {u"-s"_s, socket, u"set-default-source"_s, u"voice_mic"_s}); }));
        }
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting input back: nothing was recorded from "_s, 2min))
            << qPrintable(program.log()) << qPrintable(program.ending(true));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !pageShows(page, 0s); }, 30s))
            << "the page still says it does not record";
        ASSERT_NO_FATAL_FAILURE(speak());
        const QString gap = gapThenSpeech();
        ASSERT_FALSE(gap.isEmpty()) << qPrintable(shownLines().join(u'\n')) << qPrintable(program.log());
        const QString heard = shownLines().last();
        EXPECT_TRUE(gap.startsWith(missing == Missing::UnpluggedMicrophone ? u"[Not recorded from "_s
                                                                           : u"[Not recorded from 0:00 to "_s)
                    && gap.endsWith(gapEnd))
            << qPrintable(gap);

        // Stop answers and saves the meeting with the gap and what was said; SIGTERM ends it.
        QString saved;
        ASSERT_NO_FATAL_FAILURE(stopAndSave({gap, heard}, saved));

        // The recorder the meeting had records a dictation after it.
        const QString sentence = TestEnvironment::home() + u"/sentence.wav"_s;
        ASSERT_TRUE(QFileInfo::exists(sentence) || runTool(u"espeak-ng"_s, {u"-w"_s, sentence, u"We go over the budget."_s}));
        const int recordings = program.logCount(u"[Murmo] Recording at"_s);
        const int stops = program.logCount(u"[Murmo] Stop: "_s);
        ASSERT_TRUE(runTool(u"xdotool"_s, {u"keydown"_s, u"Control_L"_s}));
        const bool recording =
            TestEnvironment::waitFor([&] { return program.logCount(u"[Murmo] Recording at"_s) > recordings; });
        const bool played = recording && runTool(u"paplay"_s, {u"-d"_s, u"voice_sink"_s, sentence}, nullptr, 30s);
        ASSERT_TRUE(runTool(u"xdotool"_s, {u"keyup"_s, u"Control_L"_s}));
        ASSERT_TRUE(recording && played) << qPrintable(program.log());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(u"[Murmo] Stop: "_s) > stops; }))
            << qPrintable(program.log());
        static const QRegularExpression stop(u"\\[Murmo\\] Stop: (\\d+) samples"_s);
        QString last;
        for (const QRegularExpressionMatch &match : stop.globalMatch(program.log()))
            last = match.captured(1);
        EXPECT_GT(last.toLongLong(), 0) << qPrintable(program.log());
        EXPECT_TRUE(program.stop()) << qPrintable(program.log());
        server.kill();
        server.waitForFinished();
    }

    QString meetings;
    QString voice;
    QProcess player;
    FakeHttpServer speech;
    RunningProgram program;
    QList<RunningProgram::Element> tree;
};

} // namespace

TEST_F(MeetingSoundServerSessionTest, AMeetingRecordsAgainAfterItsSoundServerRestartsAndMarksTheGap)
{
    PrivateSoundServer sound(u"load-module module-null-sink sink_name=voice_sink\n"
                             u"load-module module-remap-source source_name=voice_mic master=voice_sink.monitor\n"
                             u"set-default-sink voice_sink\n"
                             u"set-default-source voice_mic\n"_s);
    QProcess server;
    ASSERT_TRUE(sound.start(server));
    QProcessEnvironment env = RunningProgram::sessionEnvironment();
    RunningProgram::pointServicesAt(env, speech, speech);
    env.insert(u"GROQ_API_KEY"_s, u"groq-key"_s);
    ASSERT_TRUE(program.start(env, QProcess::MergedChannels));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());

    ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s, u"Record meeting"_s}));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting mode started"_s)) << qPrintable(program.log());
    ASSERT_NO_FATAL_FAILURE(speak());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !shownLines().isEmpty(); }, 2min)) << qPrintable(program.log());
    EXPECT_FALSE(pageShows(kNotRecording, 0s));

    // The server killed: told in the log and on the live page.
    server.kill();
    server.waitForFinished();
    ASSERT_TRUE(program.waitForLog(u"[Murmo] ERROR: Meeting input lost at "_s)) << qPrintable(program.log());
    EXPECT_TRUE(pageShows(kNotRecording)) << qPrintable(RunningProgram::describe(tree));

    // Started again: the meeting records what is said next, and the gap is a line of its own.
    ASSERT_TRUE(sound.start(server));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting input back: nothing was recorded from "_s, 2min))
        << qPrintable(program.log());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !pageShows(kNotRecording, 0s); }, 30s))
        << "the page still says it does not record";
    ASSERT_NO_FATAL_FAILURE(speak());
    // The gap's line, and a line heard after it (a chunk sent before the loss may come back
    // after the gap's line).
    QStringList shown;
    qsizetype gapAt = -1;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        shown = shownLines();
        gapAt = shown.indexOf(QRegularExpression(u"\\[Not recorded from .*"_s));
        return gapAt >= 0 && shown.size() > gapAt + 1 && shown.last().startsWith(u"Alpha"_s);
    }, 2min)) << qPrintable(program.log());
    const QString gap = shown.value(gapAt);
    EXPECT_TRUE(gap.endsWith(u": the sound server could not be reached]"_s)) << qPrintable(shown.join(u'\n'));

    // Saved with the lines on both sides of the gap.
    QString saved;
    ASSERT_NO_FATAL_FAILURE(stopAndSave({shown.first(), gap, shown.last()}, saved));
    EXPECT_TRUE(program.stop()) << qPrintable(program.log());
    server.kill();
    server.waitForFinished();
}

// A headset not plugged in yet, a Bluetooth headset still connecting: the page says it is the
// microphone that is missing, and the meeting records once one is chosen.
TEST_F(MeetingSoundServerSessionTest, AMeetingStartedBeforeItsMicrophoneRecordsOnceItComes)
{
    recordsOnceTheMicrophoneComes(Missing::Microphone, kNoMicrophone, u": no microphone was connected]"_s);
}

TEST_F(MeetingSoundServerSessionTest, AMeetingStartedBeforeItsSoundServerRecordsOnceItComes)
{
    recordsOnceTheMicrophoneComes(Missing::Server, kNotRecording, u": the sound server could not be reached]"_s);
}

// A sound server that hangs rather than ends (stopped with SIGSTOP): the stream stays open and
// sends nothing. The meeting says it does not record; once the server goes on, it records
// again, and the transcript marks the stretch it missed.
TEST_F(MeetingSoundServerSessionTest, AMeetingWhoseSoundServerHangsSaysSoAndMarksTheGap)
{
    PrivateSoundServer sound(kSink + kMicrophone);
    QProcess server;
    ASSERT_TRUE(sound.start(server));
    // The program's own bound on a request: a stopped server answers none (the session sets a
    // longer one for a busy machine).
    ASSERT_NO_FATAL_FAILURE(startProgram(u"1000"_s));
    ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s, u"Record meeting"_s}));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting mode started"_s)) << qPrintable(program.log());
    ASSERT_NO_FATAL_FAILURE(speak());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !shownLines().isEmpty(); }, 2min)) << qPrintable(program.log());
    EXPECT_FALSE(pageShows(kNotRecording, 0s));

    // A quiet room is no hang: its silence comes as sound. Two chunks cut at silences, more
    // than the stall limit of the meeting's own clock, go by without a loss.
    player.kill();
    player.waitForFinished();
    const QString cut = u"[Murmo] Meeting chunk triggered (silence"_s;
    const int cuts = program.logCount(cut);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(cut) >= cuts + 3; }, 2min))
        << qPrintable(program.log());
    EXPECT_FALSE(program.log().contains(u"Meeting input lost"_s)) << qPrintable(program.log());

    ASSERT_TRUE(signalChild(server, SIGSTOP));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] ERROR: Meeting input lost at "_s)) << qPrintable(program.log());
    EXPECT_TRUE(pageShows(kNotRecording)) << qPrintable(RunningProgram::describe(tree));
    ASSERT_TRUE(signalChild(server, SIGCONT));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting input back: nothing was recorded from "_s, 2min))
        << qPrintable(program.log());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !pageShows(kNotRecording, 0s); }, 30s))
        << "the page still says it does not record";
    ASSERT_NO_FATAL_FAILURE(speak());
    const QString gap = gapThenSpeech();
    ASSERT_FALSE(gap.isEmpty()) << qPrintable(shownLines().join(u'\n')) << qPrintable(program.log());
    EXPECT_TRUE(gap.endsWith(u": the sound server could not be reached]"_s)) << qPrintable(gap);

    QString saved;
    ASSERT_NO_FATAL_FAILURE(stopAndSave({gap}, saved));
    EXPECT_TRUE(program.stop()) << qPrintable(program.log());
    server.kill();
    server.waitForFinished();
}


// A headset unplugged during a meeting on a computer with no other microphone: the server moves
// the recording onto the speakers' monitor, which is never recorded as the user's voice. The
// page says the microphone is missing, and the meeting records again once one is plugged in.
TEST_F(MeetingSoundServerSessionTest, AMeetingWhoseMicrophoneIsUnpluggedRecordsOnceItIsBack)
{
    recordsOnceTheMicrophoneComes(Missing::UnpluggedMicrophone, kNoMicrophone, u": no microphone was connected]"_s);
}

// A meeting started while its sound server hangs (stopped with SIGSTOP before the start): the
// server answers nothing until its bound, here longer than the test, yet the window answers, the
// page says the meeting does not record, and once the server goes on the meeting records what is
// said, Stop saves it with the gap marked, and SIGTERM ends the program.
TEST_F(MeetingSoundServerSessionTest, AMeetingStartedWhileItsSoundServerHangsLeavesTheWindowAnswering)
{
    PrivateSoundServer sound(kSink + kMicrophone);
    QProcess server;
    ASSERT_TRUE(sound.start(server));
    QProcessEnvironment env = RunningProgram::sessionEnvironment();
    RunningProgram::pointServicesAt(env, speech, speech);
    env.insert(u"GROQ_API_KEY"_s, u"groq-key"_s);
    env.insert(u"ORVELLA_SOUND_SERVER_REPLY_MS"_s, u"3600000"_s);
    // The microphone the launch opened is let go first: the meeting's start opens its own.
    env.insert(u"ORVELLA_MICROPHONE_IDLE_MS"_s, u"1000"_s);
    ASSERT_TRUE(program.start(env, QProcess::MergedChannels));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    ASSERT_TRUE(program.waitForLog(u"Idle window elapsed"_s)) << qPrintable(program.log());

    ASSERT_TRUE(signalChild(server, SIGSTOP));
    ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s, u"Record meeting"_s}));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting mode started"_s)) << qPrintable(program.log());
    EXPECT_TRUE(pageShows(kNotRecording)) << qPrintable(RunningProgram::describe(tree));
    // The window goes on answering while the server does not: another page, and back.
    ASSERT_NO_FATAL_FAILURE(press({u"Settings"_s}));
    ASSERT_NO_FATAL_FAILURE(press({u"Meetings"_s}));
    EXPECT_TRUE(pageShows(kNotRecording)) << qPrintable(RunningProgram::describe(tree));

    ASSERT_TRUE(signalChild(server, SIGCONT));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Meeting input back: nothing was recorded from 0:00 to "_s, 2min))
        << qPrintable(program.log());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !pageShows(kNotRecording, 0s); }, 30s))
        << "the page still says it does not record";
    ASSERT_NO_FATAL_FAILURE(speak());
    const QString gap = gapThenSpeech();
    ASSERT_FALSE(gap.isEmpty()) << qPrintable(shownLines().join(u'\n')) << qPrintable(program.log());
    EXPECT_TRUE(gap.endsWith(u": the sound server could not be reached]"_s)) << qPrintable(gap);

    QString saved;
    ASSERT_NO_FATAL_FAILURE(stopAndSave({gap}, saved));
    EXPECT_TRUE(program.stop()) << qPrintable(program.log());
    server.kill();
    server.waitForFinished();
}
