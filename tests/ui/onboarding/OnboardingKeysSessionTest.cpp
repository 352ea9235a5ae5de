// The onboarding's keys and hints on the session's real X keyboard, sound server, keyring and
// clipboard: a double Return moves on by one step; on the practice step the missing key's
// command is copied with Ctrl+C without the Control key starting an attempt, an unreachable
// backend is named as the network, and nothing recorded without a microphone says so.
#include "PracticeStepViewModel.h"
#include "StepFakes.h"
#include "StepSession.h"
#include "StepTexts.h"

#include "Config.h"
#include "EmailCollectionStepViewModel.h"
#include "KeychainHelper.h"
#include "LockedSecret.h"
#include "Tasks.h"
#include "FakeHttpServer.h"
#include "LogTail.h"
#include "MissingKeyText.h"
#include "RealSoundServer.h"
#include "SessionClipboard.h"

#include <QKeyEvent>
#include <QQuickItem>

#include <atomic>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Counts the key releases that reach the window (before the window's own handling).
class KeyCount final : public QObject
{
public:
    explicit KeyCount(int key) : key_(key) {}
    int released = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(event)->key() == key_
            && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
            ++released;
        return false;
    }

private:
    int key_;
};

class OnboardingKeysSession : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // No speech-to-text key anywhere; the backend that could hand one out answers without.
        qunsetenv("GROQ_API_KEY");
        qputenv("ORVELLA_BACKEND_URL", QByteArray::fromStdString(backend()->origin()));
    }
    static std::unique_ptr<FakeHttpServer> &backend()
    {
        static auto server = std::make_unique<FakeHttpServer>();
        return server;
    }

    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        Config::shared().setPlaySounds(false);
        Config::shared().setHotkey(u"ctrl_l"_s);
        runTool(u"secret-tool"_s, {u"clear"_s, u"service"_s, u"com.murmo.zeruzodevez"_s, u"account"_s, u"groq_api_key"_s});
        clearTempWavFiles();
    }
    void TearDown() override
    {
        // The session's default: its microphone, which hears what is played into its sink.
        runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_mic"_s});
    }

    // One practice attempt: Left Control held while `speech` (if any) plays into the microphone;
    // the hint it ends with.
    QString attempt(PracticeStepViewModel &model, const QString &speech)
    {
        LogTail log;
        const QString before = model.hint();
        EXPECT_TRUE(runTool(u"xdotool"_s, {u"keydown"_s, u"Control_L"_s}));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return model.practiceState() == OnboardingState::PracticeState::Recording; }));
        if (!speech.isEmpty()) {
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] Recording at"_s); }));
            EXPECT_TRUE(runTool(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, speech}, 60s));
        }
        EXPECT_TRUE(runTool(u"xdotool"_s, {u"keyup"_s, u"Control_L"_s}));
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            return model.practiceState() == OnboardingState::PracticeState::Idle && !model.hint().isEmpty();
        }, 60s)) << model.hint().toStdString();
        return model.hint();
    }

    QString speechFile()
    {
        const QString path = dir.filePath(u"speech.wav"_s);
        EXPECT_TRUE(runTool(u"espeak-ng"_s, {u"-w"_s, path, u"The quick brown fox jumps over the lazy dog"_s}));
        return path;
    }

    QTemporaryDir dir;
};

// Return twice, 120 ms apart, as a double press or a bouncing key gives it: the first moves on,
// the second never acts on the step that arrives (on "Let's go", Auto-detect would choose the
// language unseen and move on again). Once the step is there, Return acts on it.
TEST_F(OnboardingKeysSession, ADoubleReturnPassesOneStep)
{
    // "Let's go" to the language step; the practice step's "Skip for now" to the voice profile.
    for (const int from : {1, 6}) {
        SCOPED_TRACE(testing::Message() << "from step " << from);
        const QString language = Config::shared().language();
        auto controller = showOnboardingAt(from);
        QQuickWindow *window = controller->window();
        ASSERT_TRUE(window);
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            QQuickItem *item = window->activeFocusItem();
            return item && item->metaObject()->indexOfSignal("clicked()") >= 0;
        })) << "the step's button never took the focus";
        // The user rests on the step: the steps after it are loaded ahead, so the next one is
        // made at once.
        auto *stepArea = window->findChild<QQuickItem *>(u"stepArea"_s);
        ASSERT_TRUE(stepArea);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return stepArea->property("loadsAhead").toInt() == 2; }));
        OnboardingState *state = controller->model()->state();
        QList<int> steps;
        QObject::connect(state, &OnboardingState::stepChanged, window, [&] { steps << state->step(); });
        KeyCount returns(Qt::Key_Return);
        window->installEventFilter(&returns);

        ASSERT_TRUE(runTool(u"xdotool"_s, {u"key"_s, u"--delay"_s, u"120"_s, u"Return"_s, u"Return"_s}));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return returns.released == 2; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(steps, QList<int>{from + 1});
        EXPECT_EQ(Config::shared().language(), language);

        // The step has arrived: Return acts on it (pressed again until it has).
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            runTool(u"xdotool"_s, {u"key"_s, u"Return"_s});
            return steps.size() == 2;
        })) << steps.size();
        window->removeEventFilter(&returns);
    }
}

// The missing key's hint takes the focus; Ctrl+C there copies it, Ctrl+A selects it, and the
// Control key of either starts no attempt. Then the backend goes away: the next attempt names
// the network, not a key to store.
TEST_F(OnboardingKeysSession, TheMissingKeyHintIsCopiedAndAnUnreachableBackendIsTheNetwork)
{
    // The speech reaches the recorder through the session's microphone, which hears the sink
    // it is played into.
    ASSERT_TRUE(runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_mic"_s}));
    const QString speech = speechFile();
    auto controller = showOnboardingAt(6);
    auto *model = stepModel<PracticeStepViewModel>(*controller);
    ASSERT_TRUE(model);

    ASSERT_EQ(attempt(*model, speech), missingSpeechKeyText(SpeechKey::Groq));
    EXPECT_EQ(model->hintCommand(),
              u"secret-tool store --label=\"Orvella Groq API key\" service com.murmo.zeruzodevez account groq_api_key"_s);
    int changes = 0;
    QObject::connect(model, &PracticeStepViewModel::practiceStateChanged, model, [&] { ++changes; });
    xclipSet("before");
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+a"_s, u"ctrl+c"_s}));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return xclipGet() == missingSpeechKeyText(SpeechKey::Groq).toUtf8(); }))
        << xclipGet().toStdString();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(model->hint(), missingSpeechKeyText(SpeechKey::Groq));

    backend().reset(); // the port closes: the backend cannot be reached
    EXPECT_EQ(attempt(*model, speech), StepTexts::hintFailed);
}

// The default input is the speakers' monitor, as with no microphone plugged in, and nothing
// plays: an attempt says there is no microphone, not that the key was held too briefly.
TEST_F(OnboardingKeysSession, NoMicrophoneIsNamed)
{
    ASSERT_TRUE(runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_sink.monitor"_s}));
    auto controller = showOnboardingAt(6);
    auto *model = stepModel<PracticeStepViewModel>(*controller);
    ASSERT_TRUE(model);
    EXPECT_EQ(attempt(*model, {}), StepTexts::hintNoMicrophone);
}

// The contact address sits in a keyring that is locked, whose calls wait out their bound: the
// step never asks the keyring on the main thread, moves on at once, and an address the keyring
// did not keep is not reported as collected.
TEST_F(OnboardingKeysSession, ALockedKeyringKeepsTheEmailStepResponsive)
{
    ASSERT_TRUE(addLockedSecret(KeychainHelper::service, u"contact_email"_s, u"old@example.org"_s));
    std::atomic<int> onMain{0};
    OnboardingWindowController::Params params;
    params.services = WindowServices::onboarding();
    params.services.keychainLoad = [&onMain, load = params.services.keychainLoad](const QString &key) {
        if (Tasks::isMainThread())
            ++onMain;
        return load(key);
    };
    params.services.keychainSave = [&onMain, save = params.services.keychainSave](const QString &key, const QString &value) {
        if (Tasks::isMainThread())
            ++onMain;
        save(key, value);
    };
    LogTail log;
    {
        OnboardingWindowController controller(params);
        controller.show(10, false, true, {}, [] {});
        QQuickWindow *window = controller.window();
        ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        auto *model = stepModel<EmailCollectionStepViewModel>(controller);
        ASSERT_TRUE(model);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->activeFocusItem() && window->activeFocusItem()->objectName() == u"emailField"_s; }));
        ASSERT_TRUE(runTool(u"xdotool"_s, {u"type"_s, u"ada@example.org"_s}));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return model->email() == u"ada@example.org"_s; }));
        ASSERT_TRUE(runTool(u"xdotool"_s, {u"key"_s, u"Return"_s}));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return controller.model()->state()->step() == 11; }));
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            return log.contains(u"[Murmo] Collected contact email"_s) || log.contains(u"[Murmo] ERROR: Contact email not kept"_s);
        })) << log.text().toStdString();
        Tasks::waitForAll();
    }
    EXPECT_EQ(onMain.load(), 0) << "the keyring was asked on the main thread";
    const std::optional<QString> stored = KeychainHelper::load(u"contact_email"_s);
    EXPECT_EQ(log.contains(u"[Murmo] Collected contact email"_s), stored == u"ada@example.org"_s) << log.text().toStdString();

    // The locked collection goes, so that later tests see the address only where they put it.
    runTool(u"/usr/bin/python3"_s, {u"-c"_s, uR"PY(
import dbus
bus = dbus.SessionBus()
service = bus.get_object('org.freedesktop.secrets', '/org/freedesktop/secrets')
for path in service.Get('org.freedesktop.Secret.Service', 'Collections', dbus_interface='org.freedesktop.DBus.Properties'):
    collection = bus.get_object('org.freedesktop.secrets', path)
    label = collection.Get('org.freedesktop.Secret.Collection', 'Label', dbus_interface='org.freedesktop.DBus.Properties')
    if label == 'locked contact_email':
        collection.Delete(dbus_interface='org.freedesktop.Secret.Collection')
)PY"_s});
    runTool(u"secret-tool"_s, {u"clear"_s, u"service"_s, KeychainHelper::service, u"account"_s, u"contact_email"_s});
}

} // namespace
