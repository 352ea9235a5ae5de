// The onboarding's keys and hints on the session's real X keyboard, sound server, keyring and
// clipboard, pressed at a person's pace (the server's auto-repeat on, PersonKeys): a double
// Return or a key held down moves on by one step; Tab and Shift+Tab keep the focused control in
// sight with its focus ring, on a full screen and a low one; on the practice step the missing
// key's command is copied with Ctrl+C without the Control key starting an attempt, an
// unreachable backend is named as the network, and a press without a microphone says so at
// once, there and on the voice-profile step.
#include "PracticeStepViewModel.h"
#include "PersonKeys.h"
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
#include "MessageWindow.h"
#include "SignInWindowController.h"
#include "UiEngine.h"
#include "VoiceProfileStepViewModel.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickView>

#include <atomic>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Counts the key releases that reach `window` (installed on the application, before the
// window's own handling).
class KeyCount final : public QObject
{
public:
    KeyCount(int key, QObject *window) : key_(key), window_(window) {}
    int released = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window_ && event->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(event)->key() == key_
            && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
            ++released;
        return false;
    }

private:
    int key_;
    QObject *window_;
};

// The step's control that has the keyboard focus, once the step has settled: nothing while the
// focus is on no control or the control still moves (a step slides in, its parts come in).
QQuickItem *settledFocus(QQuickWindow *window)
{
    QQuickItem *focused = nullptr;
    QRectF last;
    TestEnvironment::waitFor([&] {
        QQuickItem *item = window->activeFocusItem();
        const QRectF place = item ? item->mapRectToScene(item->boundingRect()) : QRectF();
        const bool settled = item && item->objectName() != u"stepHolder"_s && item == focused && place == last;
        focused = item;
        last = place;
        if (!settled)
            PersonKeys::rest(60ms);
        return settled;
    }, 10s);
    return focused;
}

// Where `item` can be seen: inside the window and every item around it that clips.
QRectF shownPart(const QQuickItem *item)
{
    QRectF shown = item->mapRectToScene(item->boundingRect());
    shown &= QRectF(0, 0, item->window()->width(), item->window()->height());
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p->clip())
            shown &= p->mapRectToScene(p->boundingRect());
    }
    return shown;
}

bool whole(const QRectF &shown, const QRectF &rect)
{
    return shown.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect);
}

// The kit's focus ring (FocusRing) drawn for `target`, in the items under `root`.
QQuickItem *ringOf(QQuickItem *root, const QQuickItem *target)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == u"focusRing"_s && child->property("target").value<QQuickItem *>() == target)
            return child;
        if (QQuickItem *ring = ringOf(child, target))
            return ring;
    }
    return nullptr;
}

// The focused control is wholly in sight, drawn, and shows that it has the focus: its focus
// ring wholly in sight, or, in a text field, its cursor.
testing::AssertionResult focusShown(QQuickItem *item)
{
    if (!item)
        return testing::AssertionFailure() << "no control has the focus";
    const QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                       : item->objectName();
    const QRectF rect = item->mapRectToScene(item->boundingRect());
    if (!item->isVisible() || !whole(shownPart(item), rect))
        return testing::AssertionFailure() << qPrintable(name) << " at " << rect.x() << "," << rect.y() << " "
                                           << rect.width() << "x" << rect.height() << " is not wholly in sight in a "
                                           << item->window()->height() << " px window";
    if (item->property("cursorVisible").toBool())
        return testing::AssertionSuccess();
    QQuickItem *ring = ringOf(item->window()->contentItem(), item);
    if (!ring)
        return testing::AssertionFailure() << qPrintable(name) << " has the focus and no focus ring";
    if (!ring->isVisible() || !whole(shownPart(ring), ring->mapRectToScene(ring->boundingRect())))
        return testing::AssertionFailure() << qPrintable(name) << ": its focus ring is hidden or cut";
    return testing::AssertionSuccess();
}

// One Tab (Shift+Tab while Shift is down): the control the focus settles on once it has left
// the one it was on (the key reaches the window some time after it is pressed).
QQuickItem *tabOn(QQuickWindow *window)
{
    QQuickItem *before = window->activeFocusItem();
    EXPECT_TRUE(PersonKeys::tap(u"Tab"_s));
    TestEnvironment::waitFor([&] { return window->activeFocusItem() != before; }, 3s);
    return settledFocus(window);
}

// Tab (or Shift+Tab) round the window's controls until the focus comes back to one it had:
// each control that takes the focus is shown (focusShown); how many there were.
int tabRound(QQuickWindow *window, bool backwards)
{
    if (backwards)
        EXPECT_TRUE(PersonKeys::down(u"Shift_L"_s));
    QList<QQuickItem *> seen;
    for (int press = 0; press < 16; ++press) {
        QQuickItem *focused = tabOn(window);
        if (seen.contains(focused))
            break;
        seen << focused;
        EXPECT_TRUE(focusShown(focused)) << (backwards ? "Shift+Tab" : "Tab") << ", press " << press;
    }
    if (backwards)
        EXPECT_TRUE(PersonKeys::up(u"Shift_L"_s));
    return int(seen.size());
}

// Runs `action` for each Return press that reaches the window it filters (after the program's
// own filter of the application's keys), as a focused button would.
class OnReturn final : public QObject
{
public:
    explicit OnReturn(std::function<void()> action) : action_(std::move(action)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return
            && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
            action_();
        return false;
    }

private:
    std::function<void()> action_;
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
        EXPECT_TRUE(PersonKeys::down(u"Control_L"_s));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return model.practiceState() == OnboardingState::PracticeState::Recording; }));
        if (!speech.isEmpty()) {
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] Recording at"_s); }));
            EXPECT_TRUE(runTool(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, speech}, 60s));
        }
        EXPECT_TRUE(PersonKeys::up(u"Control_L"_s));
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
        // Ahead of the program's own filter of the application's keys, which drops the second.
        KeyCount returns(Qt::Key_Return, window);
        qApp->installEventFilter(&returns);

        ASSERT_TRUE(PersonKeys::run({u"down"_s, u"Return"_s, u"wait"_s, u"60"_s, u"up"_s, u"Return"_s, u"wait"_s, u"60"_s,
                                      u"down"_s, u"Return"_s, u"wait"_s, u"60"_s, u"up"_s, u"Return"_s}));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return returns.released == 2; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(steps, QList<int>{from + 1});
        EXPECT_EQ(Config::shared().language(), language);

        // The step has arrived: Return acts on it (pressed again until it has).
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            PersonKeys::tap(u"Return"_s);
            return steps.size() == 2;
        })) << steps.size();
        qApp->removeEventFilter(&returns);
    }
}

// The missing key's hint takes the focus; Ctrl+C there copies it, Ctrl+A selects it, and the
// Control key of either starts no attempt. The step, longer with the hint, closes up on a low
// window: every control is still reached in sight. Then the backend goes away: the next
// attempt names the network, not a key to store.
TEST_F(OnboardingKeysSession, TheMissingKeyHintIsCopiedAndAnUnreachableBackendIsTheNetwork)
{
    // The speech reaches the recorder through the session's microphone, which hears the sink
    // it is played into.
    ASSERT_TRUE(runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_mic"_s}));
    const QString speech = speechFile();
    auto controller = showOnboardingAt(6, {.screen = QRect(0, 0, 1024, 600)});
    auto *model = stepModel<PracticeStepViewModel>(*controller);
    ASSERT_TRUE(model);

    ASSERT_EQ(attempt(*model, speech), missingSpeechKeyText(SpeechKey::Groq));
    EXPECT_EQ(model->hintCommand(),
              u"secret-tool store --label=\"Orvella Groq API key\" service com.murmo.zeruzodevez account groq_api_key"_s);
    // The hint's action has the focus, drawn: Return there would copy the command.
    QQuickItem *focused = settledFocus(controller->window());
    EXPECT_TRUE(focusShown(focused));
    EXPECT_EQ(focused ? focused->objectName() : QString(), u"copyCommand"_s);

    // Control held 300 ms before C, longer than a hold takes to show as one: the shortcut
    // copies the hint, which stays, and no attempt is left behind.
    xclipSet("before");
    ASSERT_TRUE(PersonKeys::chord(u"Control_L"_s, u"c"_s));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return xclipGet() == missingSpeechKeyText(SpeechKey::Groq).toUtf8(); }))
        << xclipGet().toStdString();
    EXPECT_EQ(model->hint(), missingSpeechKeyText(SpeechKey::Groq));
    EXPECT_EQ(model->practiceState(), OnboardingState::PracticeState::Idle);
    // Ctrl+A then Ctrl+C, as quickly as the machine types them, copies it too.
    xclipSet("before");
    ASSERT_TRUE(PersonKeys::press(u"ctrl+a"_s) && PersonKeys::press(u"ctrl+c"_s));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return xclipGet() == missingSpeechKeyText(SpeechKey::Groq).toUtf8(); }))
        << xclipGet().toStdString();
    EXPECT_EQ(model->hint(), missingSpeechKeyText(SpeechKey::Groq));

    for (const bool backwards : {true, false})
        EXPECT_GE(tabRound(controller->window(), backwards), 3);
    EXPECT_EQ(controller->model()->state()->step(), 6) << "Tab moved the step on";
    // Back into the step, which hears the hold-to-talk key.
    focused = settledFocus(controller->window());
    for (int press = 0; press < 4 && focused && focused->objectName() != u"copyCommand"_s; ++press)
        focused = tabOn(controller->window());

    backend().reset(); // the port closes: the backend cannot be reached
    EXPECT_EQ(attempt(*model, speech), StepTexts::hintFailed);
}

// The default input is the speakers' monitor, as with no microphone plugged in: every step that
// records says so while the key is still held, not "Listening" for the whole hold or "held too
// briefly" after it, in the first run and in the run that records the voice profile again.
// The focus then stays on a control that acts.
TEST_F(OnboardingKeysSession, NoMicrophoneIsNamedAtThePress)
{
    ASSERT_TRUE(runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_sink.monitor"_s}));
    const struct
    {
        int step;
        bool voiceProfileOnly;
    } rows[] = {{6, false}, {7, false}, {6, true}, {7, true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "step " << row.step << (row.voiceProfileOnly ? ", re-recording" : ""));
        auto controller = showOnboardingAt(row.step, row.voiceProfileOnly);
        QQuickWindow *window = controller->window();
        ASSERT_TRUE(window);
        std::function<QString()> said;
        if (row.step == 6) {
            auto *model = stepModel<PracticeStepViewModel>(*controller);
            ASSERT_TRUE(model);
            said = [model] { return model->hint(); };
        } else {
            auto *model = stepModel<VoiceProfileStepViewModel>(*controller);
            ASSERT_TRUE(model);
            said = [model] { return model->statusTitle() + u' ' + model->statusDetail(); };
        }
        ASSERT_TRUE(settledFocus(window));
        ASSERT_TRUE(PersonKeys::down(u"Control_L"_s));
        const bool named = TestEnvironment::waitFor([&] { return said().contains(StepTexts::noMicrophoneTitle); });
        const QString whileHeld = said();
        PersonKeys::rest(300ms);
        const QString later = said();
        ASSERT_TRUE(PersonKeys::up(u"Control_L"_s));
        EXPECT_TRUE(named) << qPrintable(whileHeld);
        EXPECT_TRUE(later.contains(StepTexts::noMicrophoneTitle)) << qPrintable(later);
        PersonKeys::rest(500ms);
        EXPECT_TRUE(said().contains(StepTexts::noMicrophoneTitle)) << qPrintable(said());
        QQuickItem *focused = settledFocus(window);
        EXPECT_TRUE(focusShown(focused));
        EXPECT_TRUE(focused && focused->metaObject()->indexOfSignal("clicked()") >= 0)
            << (focused ? qPrintable(focused->objectName()) : "nothing");
    }
}

// A key held down for 2 s, the server repeating it, on each step's main control: it acts once,
// on that control, and never on the step that arrives (nor on a later one), nor changes a
// choice made before (French, chosen earlier, stays unless the held key chose Auto-detect).
TEST_F(OnboardingKeysSession, AHeldKeyPassesAtMostOneStep)
{
    // The Accessibility card's "Turn on" is offered (the desktop's switch off, as another
    // process sets it); the microphone is there.
    const auto accessibilitySwitch = [](bool on) {
        return runTool(u"dbus-send"_s, {u"--session"_s, u"--print-reply"_s, u"--dest=org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                        u"org.freedesktop.DBus.Properties.Set"_s, u"string:org.a11y.Status"_s,
                                        u"string:IsEnabled"_s, on ? u"variant:boolean:true"_s : u"variant:boolean:false"_s});
    };
    ASSERT_TRUE(accessibilitySwitch(false));
    ASSERT_TRUE(runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_mic"_s}));
    const struct
    {
        int step;
        const char16_t *key;
        const char16_t *control; // the focused control: the step's own action as it arrives
        bool tab;                // ... or one Tab reaches
        QList<int> moves;        // the steps the held key leads to
        const char16_t *language;
        bool voiceProfileOnly = false;
    } rows[] = {
        {0, u"Return", u"guestButton", true, {1}, u"fr"},
        {1, u"Return", u"letsGo", false, {2}, u"fr"},
        {1, u"space", u"letsGo", false, {2}, u"fr"},
        {2, u"Return", u"autoDetectCard", false, {4}, u"auto"},
        {4, u"Return", u"turnOn", false, {}, u"fr"},
        // Settings' "Re-record": the run's first step arrives on Continue and stays in the run.
        {5, u"Return", u"continueButton", false, {6}, u"fr", true},
        {6, u"space", u"skipLink", false, {7}, u"fr"},
        {7, u"Return", u"skipLink", false, {8}, u"fr"},
        {8, u"Return", u"featuresContinue", false, {10}, u"fr"},
        {10, u"Return", u"emailSkip", true, {11}, u"fr"},
    };
    for (const auto &row : rows) {
        const QString key = QString::fromUtf16(row.key);
        SCOPED_TRACE(testing::Message() << "step " << row.step << ", " << qPrintable(key) << " held");
        Config::shared().setLanguage(u"fr"_s);
        int finished = 0;
        auto controller = showOnboardingAt(row.step, {.voiceProfileOnly = row.voiceProfileOnly,
                                                      .skipLogin = row.step > 0,
                                                      .onFinish = [&finished] { ++finished; }});
        QQuickWindow *window = controller->window();
        ASSERT_TRUE(window);
        auto *stepArea = window->findChild<QQuickItem *>(u"stepArea"_s);
        ASSERT_TRUE(stepArea);
        // The user rests on the step: the step after it is loaded ahead, so it is made at once,
        // as fast as it can come.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return stepArea->property("loadsAhead").toInt() >= 1; }));
        QQuickItem *focused = settledFocus(window);
        for (int press = 0; row.tab && press < 6 && focused && focused->objectName() != QString::fromUtf16(row.control); ++press)
            focused = tabOn(window);
        ASSERT_EQ(focused ? focused->objectName() : QString(), QString::fromUtf16(row.control));

        OnboardingState *state = controller->model()->state();
        QList<int> steps;
        QObject::connect(state, &OnboardingState::stepChanged, window, [&] { steps << state->step(); });
        ASSERT_TRUE(PersonKeys::hold(key, 2s));
        PersonKeys::rest(800ms); // anything the key set going has gone
        EXPECT_EQ(steps, row.moves);
        EXPECT_EQ(finished, 0);
        EXPECT_EQ(Config::shared().language(), QString::fromUtf16(row.language));
    }
    accessibilitySwitch(false);
}

// Return held on a control of one window that opens another (the main window's "Sign in",
// "Check for updates", the voice settings' "Re-record"): the window that comes acts on none of
// the repeats, whatever has its focus; a new press then acts there once.
TEST_F(OnboardingKeysSession, AKeyHeldIntoAnotherWindowActsOnNothingThere)
{
    int signIns = 0;
    SignInWindowController signIn({.googleSignIn = [&](SignInProviders::Completion) { ++signIns; },
                                   .googleCancel = [] {},
                                   .appleSignIn = [&](SignInProviders::Completion) { ++signIns; },
                                   .appleCancel = [] {}});
    QPointer<QQuickView> message;
    std::unique_ptr<OnboardingWindowController> onboarding;
    int onboardingMoves = 0;
    const struct
    {
        const char *name;
        std::function<QWindow *()> open;
        std::function<int()> actions; // what Return there has done
        std::function<void()> close;
    } rows[] = {
        {"the sign-in window",
         [&]() -> QWindow * {
             signIn.show([](const QString &, const QString &) {}, [](bool) {});
             return signIn.window();
         },
         [&] { return signIns; }, [&] { signIn.model()->dismiss(); }},
        {"the update check's answer",
         [&]() -> QWindow * {
             message = MessageWindow::show({.title = u"Check for Updates"_s, .text = u"Orvella is up to date."_s});
             return message;
         },
         [&] { return message && message->isVisible() ? 0 : 1; }, [&] { delete message.data(); }},
        {"the voice profile recorded again",
         [&]() -> QWindow * {
             OnboardingWindowController::Params params;
             params.services = WindowServices::onboarding();
             onboarding = std::make_unique<OnboardingWindowController>(params);
             onboarding->show(5, true, true, {}, [] {});
             QObject::connect(onboarding->model()->state(), &OnboardingState::stepChanged, onboarding.get(),
                              [&] { ++onboardingMoves; });
             return onboarding->window();
         },
         [&] { return onboardingMoves; }, [&] { onboarding.reset(); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The window the key is pressed in: Return there opens the next one, as a button does.
        QQuickWindow first;
        first.setTitle(u"opener"_s);
        first.resize(300, 200);
        QWindow *second = nullptr;
        OnReturn opener([&] {
            if (!second)
                second = row.open();
        });
        first.installEventFilter(&opener);
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        first.requestActivate();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return QGuiApplication::focusWindow() == &first; }));
        // The user looks at it first: a press right on a window's arrival acts on nothing.
        PersonKeys::rest(600ms);

        ASSERT_TRUE(PersonKeys::down(u"Return"_s));
        const bool opened = TestEnvironment::waitFor([&] { return second && QGuiApplication::focusWindow() == second; });
        PersonKeys::rest(2s); // the server repeats the key into the window that came
        ASSERT_TRUE(PersonKeys::up(u"Return"_s));
        ASSERT_TRUE(opened) << (second ? "it never took the keyboard" : "Return never opened it");
        PersonKeys::rest(300ms);
        EXPECT_EQ(row.actions(), 0);
        // The user sees the window and presses Return on it.
        ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return row.actions() == 1; })) << row.actions();
        PersonKeys::rest(300ms);
        EXPECT_EQ(row.actions(), 1);
        row.close();
    }
}

// Tab and Shift+Tab through every step, on a full screen and on a screen lower than the window:
// each control that takes the focus lies wholly in sight inside the window, its focus ring
// drawn around it (the language list's cards, reached backwards from Back, among them).
TEST_F(OnboardingKeysSession, TheFocusStaysInSightBothWays)
{
    const QRect screens[] = {QRect(0, 0, 1440, 900), QRect(0, 0, 1024, 600)};
    for (const QRect &screen : screens) {
        for (const int step : {0, 1, 2, 4, 5, 6, 7, 8, 10, 11}) {
            SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height() << ", step " << step);
            auto controller = showOnboardingAt(step, {.skipLogin = step > 0, .screen = screen});
            QQuickWindow *window = controller->window();
            ASSERT_TRUE(window);
            const OnboardingState *state = controller->model()->state();
            QQuickItem *first = settledFocus(window);
            EXPECT_TRUE(focusShown(first)) << "as the step arrives";
            for (const bool backwards : {true, false})
                EXPECT_GE(tabRound(window, backwards), 1);
            EXPECT_EQ(state->step(), step) << "Tab moved the step on";
        }
    }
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
        // Where the desktop has a prompter, reading the locked keyring asks the user to unlock
        // it, in a window that holds the keyboard until it is answered; the user turns it down
        // and goes back to the form.
        if (QFileInfo::exists(u"/usr/libexec/gcr-prompter"_s)) {
            // Known by its class: its title is in the user's language ("Schlüsselbund
            // entsperren" under de_DE.UTF-8), and a test that looked for "Unlock Keyring" typed
            // the address into the prompt.
            const auto prompt = [] {
                return runTool(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--classname"_s, u"^gcr-prompter$"_s});
            };
            // (A desktop whose prompter cannot start shows none: the form then has the keyboard.)
            if (TestEnvironment::waitFor(prompt, 20s)) {
                ASSERT_TRUE(PersonKeys::tap(u"Escape"_s));
                ASSERT_TRUE(TestEnvironment::waitFor([&] { return !prompt(); }));
                window->requestActivate();
                ASSERT_TRUE(TestEnvironment::waitFor([&] {
                    return window->isActive() && window->activeFocusItem()
                           && window->activeFocusItem()->objectName() == u"emailField"_s;
                }));
            }
        }
        ASSERT_TRUE(PersonKeys::type(u"ada@example.org"_s));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return model->email() == u"ada@example.org"_s; }))
            << "the field holds \"" << model->email().toStdString() << "\"; the window is "
            << (window->isActive() ? "active" : "not active");
        ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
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
