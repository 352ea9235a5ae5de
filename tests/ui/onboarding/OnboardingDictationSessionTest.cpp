// The practice and voice-profile steps on the session's real microphone, transcriber and X
// keyboard: the hotkey held with the key tool in our window while espeak-ng speaks into the
// sound server, a fake Groq behind the transcriber, and the program's own hotkey listener paused
// while the steps own the key.
#include "PracticeStepViewModel.h"
#include "StepFakes.h"
#include "StepSession.h"
#include "VoiceProfileStepViewModel.h"

#include "Config.h"
#include "FakeHttpServer.h"
#include "HotkeyListener.h"
#include "LogTail.h"
#include "PersonKeys.h"
#include "RealSoundServer.h"
#include "Notifications.h"
#include "VoiceProfile.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Runs the practice and voice-profile steps from a real key press to their result. The suite first
// points the transcriber at a local fake server; each test then starts a hotkey listener that
// stops and starts on the notifications for pausing and resuming. A test makes a speech file,
// opens the onboarding at its step, waits until the listener has stopped, and only then holds the
// key while the speech plays. The dictations counter shows whether the listener also reacted to
// that press, and the end of each test checks that it runs again.
const std::string kGroqTranscription = "/openai/v1/audio/transcriptions";

class OnboardingDictationSession : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Before the transcriber is first made: every provider at the fake, a Groq key.
        qputenv("ORVELLA_GROQ_URL", QByteArray::fromStdString(groq().origin()));
        for (const char *name : {"ORVELLA_DEEPGRAM_URL", "ORVELLA_XAI_URL", "ORVELLA_GEMINI_URL"})
            qputenv(name, QByteArray::fromStdString(groq().origin()));
        qputenv("GROQ_API_KEY", "test-groq-key");
    }
    static FakeHttpServer &groq()
    {
        // One server for the whole suite, made at the first call, so the address put into the
        // environment stays valid for each test.
        static FakeHttpServer server;
        return server;
    }

    void SetUp() override
    {
        // Skipping here also skips the test body, which would otherwise use a listener that was
        // never made.
        if (!TestEnvironment::inSession())
            GTEST_SKIP() << "needs tests/support/test-session";
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "run through CTest";
        Config::shared().setPlaySounds(false); // the end sound would play into the recording
        Config::shared().setHotkey(u"ctrl_l"_s);
        // Lets the later check for no recordings speak of this test alone.
        clearTempWavFiles();
        // The program's listener, paused and resumed like the application delegate does it.
        listener = std::make_unique<HotkeyListener>(u"ctrl_l"_s);
        listener->onPress = [this] { ++dictations; };
        NotificationCenter::shared().addObserver(Notifications::hotkeyPause, &context, [this](const QVariant &) { listener->stop(); });
        NotificationCenter::shared().addObserver(Notifications::hotkeyResume, &context, [this](const QVariant &) { listener->start(); });
        listener->start();
    }

    // Holds Left Control in the focused window while `speech` plays into the microphone.
    void speakWhileHolding(const QString &speech)
    {
        // Made before the key goes down, so that the line announcing the recording is not missed.
        LogTail log;
        ASSERT_TRUE(PersonKeys::down(u"Control_L"_s));
        const bool recording = TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] Recording at"_s); });
        // Playing starts only once the recording runs, or the first words would be lost; without a
        // recording nothing is played.
        const bool played = recording && runTool(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, speech}, 60s);
        // The key is released before the two results are checked: a failed assertion leaves the
        // function at once and would leave Control held down for whatever runs next.
        ASSERT_TRUE(PersonKeys::up(u"Control_L"_s));
        ASSERT_TRUE(recording) << log.text().toStdString();
        ASSERT_TRUE(played);
    }

    QString speechFile(const QString &text)
    {
        const QString path = dir.filePath(u"speech.wav"_s);
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(runTool(u"espeak-ng"_s, {u"-w"_s, path, text}));
        return path;
    }

    QTemporaryDir dir;
    QObject context;
    std::unique_ptr<HotkeyListener> listener;
    int dictations = 0;
};

TEST_F(OnboardingDictationSession, PracticeTranscribesThePressAndKeepsTheHotkeyToItself)
{
    groq().reset();
    // The reply lacks "near the riverbank", which is spoken, so the text compared below can only
    // come from the server's answer.
    groq().reply("POST", kGroqTranscription, {.body = R"({"text":"The quick brown fox jumps over the lazy dog"})"});
    const QString speech = speechFile(u"The quick brown fox jumps over the lazy dog near the riverbank"_s);

    auto controller = showOnboardingAt(6);
    auto *model = stepModel<PracticeStepViewModel>(*controller);
    ASSERT_TRUE(model);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !listener->isRunning(); }));

    // A failed ASSERT in the helper only leaves the helper; this wrapper ends the test too.
    ASSERT_NO_FATAL_FAILURE(speakWhileHolding(speech));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return model->succeeded(); }, 30s)) << model->hint().toStdString();
    EXPECT_EQ(model->transcribedText(), u"The quick brown fox jumps over the lazy dog"_s);
    const auto uploads = groq().requests("POST", kGroqTranscription);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(dictations, 0) << "the program's hotkey started a dictation during the step";
    EXPECT_EQ(tempWavFiles(), QStringList());

    // Leaving: the listener runs again and the hotkey works.
    controller->model()->state()->setStep(8);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return listener->isRunning(); }));
    ASSERT_TRUE(PersonKeys::down(u"Control_L"_s));
    // The same counter now moves, so the zero above came from the pause and not from a listener
    // that never worked.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return dictations == 1; }));
    PersonKeys::up(u"Control_L"_s);
}

TEST_F(OnboardingDictationSession, VoiceProfileFromFifteenSecondsOfSpeech)
{
    // With no profile on disk and isolation off, the checks at the end can only pass through this
    // run.
    QFile::remove(VoiceProfile::profileURL());
    Config::shared().setVoiceIsolation(false);
    const QString speech = speechFile(
        u"The morning light filters through the window as the city slowly wakes up below. Coffee brews in the "
        "kitchen, filling the room with a warm familiar scent. Outside the birds have already started their chorus "
        "and a gentle breeze moves through the trees lining the quiet street. Somewhere in the distance a train "
        "sounds its horn as it passes through the valley."_s);
    const std::optional<WavFile::Audio> audio = WavFile::read(speech);
    // The file itself must hold 15 seconds: at 22050 samples a second, for example, that is 330750
    // samples. A shorter one fails here and not as a puzzling result of the step.
    ASSERT_TRUE(audio && audio->samples.size() >= std::size_t(15 * audio->sampleRate));

    auto controller = showOnboardingAt(7);
    auto *model = stepModel<VoiceProfileStepViewModel>(*controller);
    ASSERT_TRUE(model);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !listener->isRunning(); }));

    ASSERT_NO_FATAL_FAILURE(speakWhileHolding(speech));
    // Waits for either ending, so a problem is reported at once with its title instead of after 30
    // seconds.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return model->isDone() || model->statusIsProblem(); }, 30s));
    EXPECT_TRUE(model->isDone()) << model->statusTitle().toStdString() << " " << model->speechAccumulated();
    EXPECT_TRUE(QFile::exists(VoiceProfile::profileURL()));
    EXPECT_TRUE(Config::shared().voiceIsolation());
    EXPECT_EQ(dictations, 0) << "the program's hotkey started a dictation during the step";
    EXPECT_EQ(tempWavFiles(), QStringList());

    model->leave();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return listener->isRunning(); }));
}

} // namespace
