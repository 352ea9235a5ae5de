// A real meeting in the test session: one voice on the microphone, another played by a program
// that calls itself "zoom", the cloud transcriber answering from a fake Groq server, and the
// meeting file and statistics at the end.

#include "MeetingModeController.h"
#include "MeetingModeControllerAdapters.h"

#include "AudioRecorder.h"
#include "Config.h"
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "MeetingLibrary.h"
#include "Stats.h"
#include "TestEnvironment.h"
#include "RealSoundServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Blocks until the program ends or 20 s pass and returns its trimmed standard output. A program
// that cannot be started gives an empty string, and error output is not returned.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20'000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Has espeak-ng write the spoken text as a WAV file named `name` in the test's home, and returns
// the path, which paplay later takes as the file to play. The two callers need different names, or
// the second voice would overwrite the first.
QString speak(const QString &voice, const QString &text, const QString &name)
{
    const QString path = TestEnvironment::home() + u"/"_s + name;
    run(u"espeak-ng"_s, {u"-v"_s, voice, u"-w"_s, path, text});
    return path;
}

} // namespace

TEST(MeetingSession, AMeetingRecordsTheMicrophoneAndTheCallApplication)
{
    // The microphone hears its own null sink, so the call played into the default sink never
    // reaches it (no echo to suppress here).
    run(u"pactl"_s, {u"load-module"_s, u"module-null-sink"_s, u"sink_name=mic_sink"_s});
    // The microphone is a source of its own hearing that sink: a monitor is never recorded as one.
    run(u"pactl"_s, {u"load-module"_s, u"module-remap-source"_s, u"source_name=meeting_mic"_s, u"master=mic_sink.monitor"_s});
    // The default source is switched before the recorder below is built from the device list.
    run(u"pactl"_s, {u"set-default-source"_s, u"meeting_mic"_s});

    FakeHttpServer groq;
    // The address and the key are in the environment before the transcriber adapter is created, so
    // its requests can go to the fake server.
    qputenv("ORVELLA_GROQ_URL", groq.origin().c_str());
    qputenv("GROQ_API_KEY", "key");
    Config::shared().setOfflineMode(false);
    Config::shared().setSttEngine(u"stt80"_s);
    // Every chunk gets words of its own, so that no line repeats another.
    for (int i = 0; i < 40; ++i) {
        // Reply 7, for example, reads "alpha7 bravo7 charlie7 delta7".
        const std::string n = std::to_string(i);
        // The first raw string opens the JSON object and its text value and the last one closes
        // both, so the pieces between them must stay free of quotes.
        groq.reply("POST", "/openai/v1/audio/transcriptions",
                   {.body = R"({"text":"alpha)" + n + " bravo" + n + " charlie" + n + " delta" + n + R"("})"});
    }

    const QString micVoice = speak(u"en"_s,
                                   u"Good morning everyone. Let us go through the budget for the next quarter "
                                   u"and decide who takes the migration."_s,
                                   u"mic.wav"_s);
    const QString callVoice = speak(u"en+f3"_s,
                                    u"Thanks, I can hear you well. The migration should wait until the release "
                                    u"is out, and I will send the numbers tomorrow."_s,
                                    u"call.wav"_s);

    // Declared before the controller and therefore destroyed after it: the microphone handed to
    // start() is built on this recorder.
    AudioRecorder recorder({.devices = SoundServer::backend()->inputDevices()});
    recorder.prepareEngine();
    ASSERT_TRUE(recorder.hasEngine());

    // The ports are filled with the adapters for clock, transcriber, statistics and call audio;
    // what is faked lies outside them, in the server and in the sound that is played.
    MeetingModeController::Ports ports;
    ports.clock = std::make_shared<QtMeetingClock>();
    ports.transcriber = std::make_shared<SharedChunkTranscriber>();
    ports.statistics = std::make_shared<StatsMeetingStatistics>();
    ports.callAudio = std::make_shared<PulseCallAudioSystem>();
    ports.segmentFeatures = voiceProfileFeatures();
    ports.meetingsDirectory = MeetingFile::meetingsDirectory();
    ports.chunkDirectory = DataFolder::privateTempDir();
    ports.writeWAV = &AudioRecorder::writeWAV;
    ports.resample = &AudioRecorder::resample;
    ports.loadMeetingSource = [] { return Config::shared().meetingSource(); };
    // The ports are moved into the controller and must not be used after this.
    MeetingModeController controller(std::move(ports));

    QProcess call;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // PulseAudio clients add PULSE_PROP to the properties they report, so paplay's stream carries
    // "zoom" as its process binary, which lets it pass for the call application.
    environment.insert(u"PULSE_PROP"_s, u"application.process.binary=zoom"_s);
    call.setProcessEnvironment(environment);
    // The call plays into another sink than the microphone voice, which keeps the two streams
    // apart. It is started before the meeting, as a call already under way would be.
    call.start(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, callVoice});
    ASSERT_TRUE(call.waitForStarted());

    // The pending application has to be set before start(): the wanted application is checked
    // straight after it, while the attached one is polled for further down because it comes later.
    controller.setPendingCallApp(CallApp::zoom);
    controller.start(std::make_shared<RecorderMicrophone>(recorder));
    EXPECT_EQ(controller.wantedApp(), CallApp::zoom);
    QProcess mic;
    // Playing into mic_sink is what makes the microphone hear: meeting_mic takes its sound from
    // that sink's monitor.
    mic.start(u"paplay"_s, {u"-d"_s, u"mic_sink"_s, micVoice});
    ASSERT_TRUE(mic.waitForStarted());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return controller.attachedApp() == CallApp::zoom; }));

    // Both voices must have played to their end before the meeting stops, otherwise one stream
    // could be left without words.
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return mic.state() == QProcess::NotRunning && call.state() == QProcess::NotRunning; }, 30s));
    // The condition is never true, so this is a plain pause of 500 ms that lets the last sound
    // arrive before the stop. The false result is expected and ignored.
    TestEnvironment::waitFor([] { return false; }, 500ms);
    controller.stop();
    // Wrapping up can go on after stop() returns, so the segments, the file and the statistics are
    // read only once it has ended.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !controller.isWrappingUp(); }, 30s));

    bool fromMic = false, fromCall = false;
    // The stream is looked up by the segment's own index, not by its position in the list. One
    // segment from either side is enough, since how the speech is cut into chunks is not fixed.
    for (const TranscriptSegment &segment : controller.segments()) {
        fromMic = fromMic || controller.streamOf(segment.index) == MeetingStream::mic;
        fromCall = fromCall || controller.streamOf(segment.index) == MeetingStream::app;
    }
    EXPECT_TRUE(fromMic);
    EXPECT_TRUE(fromCall);

    const QDir folder(TestEnvironment::home() + u"/.murmo/meetings"_s);
    const QStringList files = folder.entryList({u"meeting_*.md"_s}, QDir::Files);
    // Stops the test here unless there is exactly one file, which also guards files[0] below.
    ASSERT_EQ(files.size(), 1);
    QFile file(folder.filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reading the file back through the library checks that what the meeting wrote can be parsed
    // again, with as many segments as the controller holds in memory.
    const PastMeeting saved = MeetingLibrary::readPastMeeting(files[0], QString::fromUtf8(file.readAll()));
    QSet<QString> speakers;
    for (const PastMeetingSegment &segment : saved.segments)
        speakers.insert(segment.speakerLabel);
    EXPECT_EQ(qint64(saved.segments.size()), qint64(controller.segments().size()));
    EXPECT_TRUE(speakers.contains(u"You"_s)) << speakers.values().join(u", "_s).toStdString();
    // With "You" among the labels, a second one shows that the file names somebody else as well.
    EXPECT_GE(speakers.size(), 2);

    // Expects a total of one, so the meeting counts as a single session however many chunks were
    // transcribed, and no earlier session may be in the statistics.
    EXPECT_EQ(Stats::summary().totalSessions, 1);
    const std::vector<HistoryEntry> history = Stats::history();
    ASSERT_FALSE(history.empty());
    EXPECT_TRUE(history.front().textPreview.startsWith(u"Meeting — "_s));

    // The environment belongs to the whole process: a later test must not find the address of a
    // server that ends with this one.
    qunsetenv("GROQ_API_KEY");
    qunsetenv("ORVELLA_GROQ_URL");
}
