// The dictation's wiring on the session's X server: the answer card closed by a real click
// outside it once set-up has run, and a spoken correction typed into a real text field.
#include "AppDelegate.h"
#include "Config.h"
#include "DataFolder.h"
#include "DictationController.h"
#include "DictationStores.h"
#include "FakeDictationPorts.h"
#include "HotkeyListener.h"
#include "InsertionDictationAdapter.h"
#include "OverlayWindow.h"
#include "SessionClipboard.h"
#include "ShellAdapters.h"
#include "Tasks.h"
#include "TestEnvironment.h"
#include "TestWindow.h"
#include "XInputKeyListener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(u"xdotool"_s, arguments) == 0;
}

bool clickAt(QPoint point)
{
    return xdotool({u"mousemove"_s, QString::number(point.x()), QString::number(point.y()), u"click"_s, u"1"_s});
}

// How long a test waits for the window or the controller. Only a fault comes near it: on a
// machine busy with other work a paste can take seconds.
constexpr std::chrono::seconds kEventBound{60};

// The window fetches a pasted text at its own pace; asking for its text runs this process's
// event loop, which answers the window's request meanwhile.
bool lineBecomes(TestWindow &window, const QString &expected)
{
    return TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == expected; }, kEventBound);
}

class DictationWiringSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestEnvironment::inSession())
            GTEST_SKIP() << "needs tests/support/test-session";
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "run through CTest";
        DataFolder::ensureDataFolder();
        // No re-grant prompt, no sounds into the session.
        TestEnvironment::writeFile(DataFolder::filePath(u".renamed_to_orv_v1"_s), "1");
        Config::shared().setPlaySounds(false);
        // The window is another process of this busy machine: it may take longer to fetch a
        // paste than the program allows a user's application.
        qputenv("ORVELLA_PASTE_FETCH_BOUND_MS", QByteArray::number(qint64(std::chrono::milliseconds(kEventBound).count())));
    }

    void TearDown() override { qunsetenv("ORVELLA_PASTE_FETCH_BOUND_MS"); }
};

TEST_F(DictationWiringSessionTest, AfterSetUpAClickOutsideTheAnswerCardClosesIt)
{
    AppDelegate delegate;
    delegate.setup(false);
    OverlayWindow *overlay = ShellAdapters::overlayWindow(delegate.overlay());
    HotkeyListener *listener = ShellAdapters::hotkeyListener(delegate.hotkeyListener());
    ASSERT_TRUE(overlay && listener && listener->rawInput());
    ASSERT_TRUE(listener->isRunning());
    int clicks = 0;
    QObject::connect(listener->rawInput(), &XInputKeyListener::buttonPressed, listener->rawInput(),
                     [&clicks](int, QPoint) { ++clicks; });

    auto showCard = [&] {
        overlay->showResult(u"Canberra is the capital of Australia."_s);
        return TestEnvironment::waitFor([&] {
            return overlay->window() && overlay->window()->isExposed() && overlay->isWatchingClicks();
        });
    };

    // Inside: the click arrives and the card stays.
    ASSERT_TRUE(showCard());
    const QRect card = overlay->window()->geometry();
    ASSERT_TRUE(clickAt(card.center() + QPoint(0, card.height() / 4)));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return clicks == 1; })) << "no raw button event";
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->mode(), u"result"_s);

    // Outside, below the card: it closes.
    ASSERT_TRUE(clickAt(QPoint(card.center().x(), card.bottom() + 80)));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !overlay->hasMode(); })) << overlay->mode().toStdString();
    EXPECT_EQ(clicks, 2);
    Tasks::waitForAll();
}

TEST_F(DictationWiringSessionTest, SpokenCorrectionReplacesThePastedTextInTheField)
{
    TestWindow window;
    ASSERT_TRUE(window.start()) << window.error().toStdString();
    ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();

    QTemporaryDir dir;
    EventLog events;
    auto recorder = std::make_shared<FakeRecorder>(events);
    auto transcriber = std::make_shared<FakeTranscriber>(events);
    auto context = std::make_shared<FakeContextSource>(events);
    context->context.appName = u"orvella-test-window"_s;
    context->context.hasTextField = true;
    DictationStores stores(dir.path(), {u"met"_s});
    DictationController controller({recorder, transcriber, std::make_shared<FakeRewriter>(events), context,
                                    std::make_shared<InsertionDictationAdapter>(),
                                    std::make_shared<FakeOverlay>(events), std::make_shared<FakeSounds>(events),
                                    std::make_shared<FakeMenu>(events)},
                                   stores.environment());

    int number = 0;
    auto dictate = [&](const QString &heard) {
        const QString chunk = dir.filePath(u"chunk-%1.wav"_s.arg(++number));
        TestEnvironment::writeFile(chunk, "RIFF");
        transcriber->script(chunk, {FakeTranscriber::text(heard)});
        {
            std::lock_guard lock(recorder->mutex_);
            recorder->chunks = {chunk};
        }
        controller.hotkeyPressed();
        QCoreApplication::processEvents();
        controller.hotkeyReleased();
        return TestEnvironment::waitFor([&] { return !controller.isProcessing(); }, kEventBound);
    };

    ASSERT_TRUE(dictate(u"I met Kathy."_s));
    ASSERT_TRUE(lineBecomes(window, u"I met Kathy."_s)) << window.text(TestWindow::Line).toStdString();
    ASSERT_TRUE(dictate(u"I meant Katie."_s));
    EXPECT_TRUE(lineBecomes(window, u"I met Katie."_s)) << window.text(TestWindow::Line).toStdString();
    EXPECT_EQ(controller.lastText(), u"I met Katie."_s);
    Tasks::waitForAll();
    stores.waitForWrites();
}

} // namespace
