// The program itself on a desktop without a microphone: the hotkey held with the key tool while
// the speakers play, the services fake HTTP servers. Nothing of what the speakers play is
// recorded, sent or typed; the user hears the error sound and reads why on the card and in the
// log.
#include "AudioRecorder.h"
#include "Config.h"
#include "FakeHttpServer.h"
#include "MicrophoneError.h"
#include "PersonKeys.h"
#include "PrivateSoundServer.h"
#include "RunningProgram.h"
#include "SessionClipboard.h"
#include "SessionTools.h"
#include "SignalPower.h"
#include "SinkMonitorRecorder.h"
#include "Sounds.h"
#include "TestEnvironment.h"
#include "TestWindow.h"

#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const std::string kGroqTranscription = "/openai/v1/audio/transcriptions";
const std::string kGroqChat = "/openai/v1/chat/completions";

class NoMicrophoneSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        RunningProgram::seedOnboardedGuest();
        Config::shared().setPlaySounds(true);
        Config::shared().saveInBackground();
        Config::shared().flush();

        // What the speakers play while the key is held: a 300 Hz tone, far from the error
        // sound's notes, loud enough to pass every check of a recording.
        std::vector<float> tone(48000 * 8);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * float(std::sin(2 * M_PI * 300.0 * double(i) / 48000.0));
        tonePath = dir.filePath(u"speakers.wav"_s);
        ASSERT_TRUE(AudioRecorder::writeWAV(tone, tonePath, 48000));

        // Anything sent would come back as text to type.
        groq.reply("POST", kGroqTranscription, {.body = R"({"text":"what the speakers said"})"});
        groq.reply("POST", kGroqChat,
                   {.body = R"({"choices":[{"message":{"role":"assistant","content":"What the speakers said."}}]})"});

        ASSERT_TRUE(window.start()) << window.error().toStdString();
        ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(xclipSet("the user's text"));
    }
    void TearDown() override
    {
        if (TestEnvironment::inSession())
            runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_mic"_s});
    }

    // Starts `orvella` on the accessibility bus (the card is read there) and waits for set-up.
    void start()
    {
        QProcessEnvironment env = RunningProgram::sessionEnvironment();
        RunningProgram::pointServicesAt(env, groq, backend);
        env.insert(u"GROQ_API_KEY"_s, u"test-groq-key"_s);
        ASSERT_TRUE(program.start(env));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << program.log().toStdString();
        QByteArray shown;
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            return runTool(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^(Welcome back|Orvella)$"_s}, &shown)
                   && !shown.trimmed().isEmpty();
        }));
        ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();
    }

    // Holds the hotkey until `letGo` says so (true: its event came within its bound).
    void hold(const std::function<bool()> &letGo)
    {
        ASSERT_TRUE(PersonKeys::down(u"Control_L"_s));
        const bool came = letGo();
        ASSERT_TRUE(PersonKeys::up(u"Control_L"_s));
        ASSERT_TRUE(came) << program.log().toStdString();
    }

    // The program answered the press: it records, or it says there is no microphone.
    bool answered()
    {
        return TestEnvironment::waitFor([&] {
            const QString log = program.log();
            return log.contains(u"[Murmo] Recording at"_s) || log.contains(u"[Murmo] ERROR: "_s + noMicrophoneTitle());
        });
    }

    bool cardShown()
    {
        return TestEnvironment::waitFor([&] {
            elements = RunningProgram::tree(noMicrophoneTitle());
            return RunningProgram::find(elements, u"heading"_s, noMicrophoneTitle()) != nullptr;
        }, 30s);
    }

    // The card over the pill says there is no microphone, and nothing reached the field, the
    // clipboard or the speech service.
    void expectNothingButTheNotice()
    {
        EXPECT_TRUE(cardShown()) << RunningProgram::describe(elements).toStdString() << "\n" << program.log().toStdString();
        EXPECT_TRUE(program.log().contains(u"[Murmo] ERROR: No microphone detected\n"_s)) << program.log().toStdString();
        EXPECT_FALSE(program.log().contains(u"[Murmo] Recording at"_s)) << program.log().toStdString();
        EXPECT_TRUE(groq.requests("POST", kGroqTranscription).empty()) << "audio was sent";
        EXPECT_EQ(window.text(TestWindow::Line), QString());
        EXPECT_EQ(xclipGet(), "the user's text");
    }

    QTemporaryDir dir;
    QString tonePath;
    QList<RunningProgram::Element> elements; // the card's accessible tree, as last read
    TestWindow window;
    FakeHttpServer backend;
    FakeHttpServer groq;
    RunningProgram program;
};

// The speakers' monitor as the default source (a desktop with no microphone plugged in): a
// dictation records nothing of what they play and plays the error sound.
TEST_F(NoMicrophoneSessionTest, OnlyTheSpeakersMonitorIsNoMicrophone)
{
    ASSERT_TRUE(runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_sink.monitor"_s}));
    ASSERT_NO_FATAL_FAILURE(start());

    SinkMonitorRecorder heard(u"no-microphone"_s);
    ASSERT_TRUE(heard.started());
    QProcess speakers;
    speakers.start(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, tonePath});
    ASSERT_TRUE(speakers.waitForStarted());
    // Held 1.5 s past the answer: a recording of the speakers would be long enough to send.
    ASSERT_NO_FATAL_FAILURE(hold([&] { return answered() && heard.recordFor(1.5); }));
    speakers.kill();
    speakers.waitForFinished();
    ASSERT_NO_FATAL_FAILURE(expectNothingButTheNotice());

    // The error sound, heard on the speakers.
    ASSERT_TRUE(heard.recordFor(0.3));
    const std::vector<float> samples = heard.stop();
    const auto energyAt = [](const std::vector<float> &s, double hz) {
        return powerAt(s, hz, SinkMonitorRecorder::rate) * double(s.size());
    };
    const std::vector<float> errorSound = Sounds::synthesize(
        {{880, 0.08, ToneNote::WaveType::round}, {660, 0.12, ToneNote::WaveType::round}}, 0.03, 0.25f);
    EXPECT_GT(energyAt(samples, 880) / energyAt(errorSound, 880), 0.3) << "no error sound";
    EXPECT_TRUE(program.stop());
}

// No sound server device at all: the same, and the retries to find one are not a log line each.
TEST_F(NoMicrophoneSessionTest, NoInputAtAllIsNoMicrophoneAndAQuietLog)
{
    PrivateSoundServer sound{QString()}; // no sink, no source
    QProcess server;
    ASSERT_TRUE(sound.start(server));
    ASSERT_NO_FATAL_FAILURE(start());
    // Held until the card comes: a shorter press is a shortcut, which says nothing.
    ASSERT_NO_FATAL_FAILURE(hold([&] { return answered() && cardShown(); }));
    ASSERT_NO_FATAL_FAILURE(expectNothingButTheNotice());

    // Idle a while longer: the engine is tried every half second, and said once.
    EXPECT_FALSE(TestEnvironment::waitFor([&] { return program.logCount(u"Audio engine setup skipped"_s) > 1; }, 3s))
        << program.log().toStdString();
    EXPECT_EQ(program.logCount(u"[Murmo] ERROR: Audio engine setup skipped: "_s), 1) << program.log().toStdString();
    QHash<QString, int> errors;
    for (const QString &line : program.log().split(u'\n'))
        if (line.contains(u"ERROR"_s))
            EXPECT_EQ(++errors[line], 1) << "repeated: " << line.toStdString();
    EXPECT_TRUE(program.stop());
    server.kill();
    server.waitForFinished();
}

} // namespace
