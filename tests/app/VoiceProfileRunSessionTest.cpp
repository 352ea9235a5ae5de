// The voice-profile recording opened from Settings → Voice through the program's own wiring
// (the application delegate, its main window and its onboarding window): the practice step
// transcribes a held-key attempt spoken into the session's sound server, against a fake Groq.
#include "AppDelegate.h"
#include "MicModeStepViewModel.h"
#include "PracticeStepViewModel.h"
#include "SettingsTab.h"
#include "StepSession.h"
#include "VoiceSettingsViewModel.h"

#include "Config.h"
#include "FakeHttpServer.h"
#include "LogTail.h"
#include "PersonKeys.h"
#include "RealSoundServer.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const std::string kGroqTranscription = "/openai/v1/audio/transcriptions";

FakeHttpServer &groq()
{
    static FakeHttpServer server;
    return server;
}

// The first view model of type Model in any of our visible windows.
template<typename Model>
Model *findModel(QQuickWindow **windowOut = nullptr)
{
    Model *model = nullptr;
    TestEnvironment::waitFor([&] {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (!quick || !quick->isVisible())
                continue;
            // The window's own children, or those of the view model it shows.
            model = quick->findChild<Model *>();
            if (QObject *root = quick->property("model").value<QObject *>(); !model && root)
                model = root->findChild<Model *>();
            if (model) {
                if (windowOut)
                    *windowOut = quick;
                return true;
            }
        }
        return false;
    });
    return model;
}

TEST(VoiceProfileRunSession, SettingsOpensTheRunAndItsPracticeTranscribes)
{
    if (!TestEnvironment::inSession())
        GTEST_SKIP() << "needs tests/support/test-session";
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "run through CTest";
    // Before the transcriber is first made: every provider at the fake, a Groq key.
    qputenv("ORVELLA_GROQ_URL", QByteArray::fromStdString(groq().origin()));
    for (const char *name : {"ORVELLA_DEEPGRAM_URL", "ORVELLA_XAI_URL", "ORVELLA_GEMINI_URL"})
        qputenv(name, QByteArray::fromStdString(groq().origin()));
    qputenv("GROQ_API_KEY", "test-groq-key");
    groq().reply("POST", kGroqTranscription, {.body = R"({"text":"The quick brown fox jumps over the lazy dog"})"});
    Config::shared().setPlaySounds(false); // the end sound would play into the recording
    Config::shared().setHotkey(u"ctrl_l"_s);
    Config::shared().saveInBackground();
    Config::shared().flush();

    QTemporaryDir dir;
    const QString speech = dir.filePath(u"speech.wav"_s);
    ASSERT_TRUE(runTool(u"espeak-ng"_s, {u"-w"_s, speech, u"The quick brown fox jumps over the lazy dog near the riverbank"_s}));

    // The program's delegate with its real windows; Settings → Voice → "Set up voice profile".
    AppDelegate delegate;
    delegate.showHomeWindow();
    ASSERT_TRUE(delegate.homeWindow());
    delegate.homeWindow()->show(ShellHomeWindow::Tab::Settings, Activation::TakeFocus);
    auto *settings = findModel<SettingsTab>();
    ASSERT_TRUE(settings);
    settings->setSection(SettingsSection::Voice);
    auto *voice = findModel<VoiceSettingsViewModel>();
    ASSERT_TRUE(voice) << "the Voice card of Settings";
    voice->openVoiceProfileSetup();

    // The microphone step, then the practice.
    auto *micMode = findModel<MicModeStepViewModel>();
    ASSERT_TRUE(micMode) << "the voice-profile run at its microphone step";
    micMode->saveAndContinue();
    QQuickWindow *window = nullptr;
    auto *practice = findModel<PracticeStepViewModel>(&window);
    ASSERT_TRUE(practice && window);
    window->requestActivate();
    ASSERT_TRUE(TestEnvironment::waitFor([window] { return QGuiApplication::focusWindow() == window; }));

    LogTail log;
    ASSERT_TRUE(PersonKeys::down(u"Control_L"_s));
    const bool recording = TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] Recording at"_s); });
    const bool played = recording && runTool(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, speech}, 60s);
    ASSERT_TRUE(PersonKeys::up(u"Control_L"_s));
    ASSERT_TRUE(recording) << log.text().toStdString();
    ASSERT_TRUE(played);

    ASSERT_TRUE(TestEnvironment::waitFor([&] { return practice->succeeded() || !practice->hint().isEmpty(); }, 30s));
    EXPECT_TRUE(practice->succeeded()) << practice->hint().toStdString();
    EXPECT_EQ(practice->transcribedText(), u"The quick brown fox jumps over the lazy dog"_s);
    EXPECT_EQ(groq().requests("POST", kGroqTranscription).size(), 1u);
}

} // namespace
