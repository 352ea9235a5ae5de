// The dictation's wiring on the session's X server: the answer card closed by a real click
// outside it once set-up has run, a spoken correction typed into a real text field, and the
// one sound a dictation ends with, heard on the session's sound server.
#include "AppDelegate.h"
#include "Config.h"
#include "DataFolder.h"
#include "DictationController.h"
#include "DictationStores.h"
#include "FakeDictationPorts.h"
#include "HotkeyListener.h"
#include "InsertionDictationAdapter.h"
#include "OverlayWindow.h"
#include "PulsePlayback.h"
#include "SessionClipboard.h"
#include "SessionTools.h"
#include "ShellAdapters.h"
#include "SignalPower.h"
#include "SinkMonitorRecorder.h"
#include "Sounds.h"
#include "SoundsDictationAdapter.h"
#include "Tasks.h"
#include "TestEnvironment.h"
#include "TestWindow.h"
#include "XInputKeyListener.h"
#include "RealSoundServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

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

// A controller wired to the real insertion into the session's windows, with a fake recorder,
// transcriber and context: the text's target is the test window. `sounds` plays the ends.
struct WiredController {
    WiredController(const QSet<QString> &englishWords, std::shared_ptr<DictationSounds> sounds)
        : stores(dir.path(), englishWords),
          controller({recorder, transcriber, std::make_shared<FakeRewriter>(events), context,
                      std::make_shared<InsertionDictationAdapter>(), std::make_shared<FakeOverlay>(events),
                      sounds ? std::move(sounds) : std::make_shared<FakeSounds>(events), std::make_shared<FakeMenu>(events)},
                     environment(stores))
    {
        context->context.appName = u"orvella-test-window"_s;
        context->context.hasTextField = true;
    }
    // The correction window counts from the paste to the correction's transcription: on a
    // busy machine the window fetching the paste alone can take longer than a user's pause.
    static DictationController::Environment environment(DictationStores &stores)
    {
        DictationController::Environment env = stores.environment();
        env.correctionWindow = kEventBound;
        return env;
    }
    ~WiredController()
    {
        Tasks::waitForAll();
        stores.waitForWrites();
    }

    // One hold of the hotkey whose one chunk `script` transcribes; returns at the release.
    void dictate(FakeTranscriber::Script script)
    {
        const QString chunk = dir.filePath(u"chunk-%1.wav"_s.arg(++chunks));
        TestEnvironment::writeFile(chunk, "RIFF");
        transcriber->script(chunk, {std::move(script)});
        {
            std::lock_guard lock(recorder->mutex_);
            recorder->chunks = {chunk};
        }
        controller.hotkeyPressed();
        QCoreApplication::processEvents();
        controller.hotkeyReleased(); // the window focused now is the text's target
    }
    bool processed() { return TestEnvironment::waitFor([&] { return !controller.isProcessing(); }, kEventBound); }

    QTemporaryDir dir;
    EventLog events;
    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>(events);
    std::shared_ptr<FakeTranscriber> transcriber = std::make_shared<FakeTranscriber>(events);
    std::shared_ptr<FakeContextSource> context = std::make_shared<FakeContextSource>(events);
    DictationStores stores;
    DictationController controller;
    int chunks = 0;
};

class DictationWiringSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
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

    WiredController wired({u"met"_s}, nullptr);
    auto dictate = [&](const QString &heard) {
        wired.dictate(FakeTranscriber::text(heard));
        return wired.processed();
    };

    ASSERT_TRUE(dictate(u"I met Kathy."_s));
    ASSERT_TRUE(lineBecomes(window, u"I met Kathy."_s)) << window.text(TestWindow::Line).toStdString();
    ASSERT_TRUE(dictate(u"I meant Katie."_s));
    EXPECT_TRUE(lineBecomes(window, u"I met Katie."_s)) << window.text(TestWindow::Line).toStdString();
    EXPECT_EQ(wired.controller.lastText(), u"I met Katie."_s);
}

// A correction after a long dictation in a GTK field, which works through one selection step
// per selected character at a visible cost each: only the changed end is selected and pasted
// over, so the paste lands at once, not after every character of the dictation was selected.
TEST_F(DictationWiringSessionTest, ACorrectionAfterALongDictationLandsInAGtkField)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"field.txt"_s);
    QProcess gtk;
    gtk.setProcessChannelMode(QProcess::ForwardedChannels);
    gtk.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_GTK_FIELD), file});
    ASSERT_TRUE(gtk.waitForStarted());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return QFile::exists(file) || gtk.state() == QProcess::NotRunning; },
                                         kEventBound));
    ASSERT_TRUE(QFile::exists(file)) << "python3-gi and gir1.2-gtk-3.0 are installed by scripts/install-deps";
    QByteArray found;
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"search"_s, u"--sync"_s, u"--name"_s, u"^gtk-field$"_s}, &found));
    const QString id = QString::fromLatin1(found.trimmed().split('\n').first());
    ASSERT_TRUE(xdotool({u"windowactivate"_s, u"--sync"_s, id}));
    const auto fieldText = [&] { return QString::fromUtf8(TestEnvironment::readFile(file)); };

    WiredController wired({u"met"_s}, nullptr);
    QString dictated;
    while (dictated.size() < 1500)
        dictated += u"The quick brown fox jumps over the lazy dog. "_s;
    dictated += u"I met Kathy."_s;
    wired.dictate(FakeTranscriber::text(dictated));
    ASSERT_TRUE(wired.processed());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return fieldText() == dictated; }, kEventBound)) << fieldText().size();

    wired.dictate(FakeTranscriber::text(u"I meant Katie."_s));
    ASSERT_TRUE(wired.processed());
    QString corrected = dictated;
    corrected.replace(u"Kathy."_s, u"Katie."_s);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return fieldText() == corrected; }, kEventBound))
        << fieldText().right(60).toStdString();
    EXPECT_EQ(wired.controller.lastText(), corrected);
    // "hy." was selected, not the whole dictation.
    EXPECT_EQ(TestEnvironment::readFile(file + u".selection"_s), "3");
    gtk.terminate();
    gtk.waitForFinished();
}

// A dictation's one sound, heard on the sink: the end sound only once the application took the
// text, and the error sound alone when the text did not land.
TEST_F(DictationWiringSessionTest, TheEndSoundWaitsForThePasteAndAFailedOneOnlyBeeps)
{
    Config::shared().setPlaySounds(true);
    // The chime's last note (1047 Hz) is far from the error sound's notes (880 and 660 Hz) and
    // from their overtones.
    Config::shared().setSoundScheme(u"chime"_s);
    const SoundScheme chime = *SoundScheme::current();
    constexpr double endHz = 1047;
    constexpr double errorHz = 880;
    const double rate = SinkMonitorRecorder::rate;
    auto energyAt = [rate](const std::vector<float> &samples, double hz) {
        return powerAt(samples, hz, rate) * double(samples.size());
    };
    // How much of each sound a recording holds, against the sound as synthesised.
    const double endAlone = energyAt(Sounds::synthesize(chime.end, 0.015, chime.endVol), endHz);
    const double errorAlone =
        energyAt(Sounds::synthesize({{880, 0.08, ToneNote::WaveType::round}, {660, 0.12, ToneNote::WaveType::round}},
                                    0.03, 0.25f), errorHz);
    struct Heard {
        double end = 0;
        double error = 0;
    };
    auto heard = [&](const std::vector<float> &samples) {
        return Heard{energyAt(samples, endHz) / endAlone, energyAt(samples, errorHz) / errorAlone};
    };
    auto soundPlayedAndEnded = [] {
        return TestEnvironment::waitFor([] { return Sounds::output().isPlaying(); }, 10s)
               && TestEnvironment::waitFor([] { return !Sounds::output().isPlaying(); }, 10s);
    };

    TestWindow window;
    ASSERT_TRUE(window.start()) << window.error().toStdString();
    TestWindow other({.title = u"Orvella other window"_s, .wmClass = u"orvella-other-window"_s});
    ASSERT_TRUE(other.start()) << other.error().toStdString();
    ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();

    WiredController wired({}, std::make_shared<SoundsDictationAdapter>());
    // The transcript comes once `heardBack` is set: the user may act in between.
    std::atomic<bool> heardBack{false};
    auto dictate = [&](const QString &words) {
        heardBack = false;
        wired.dictate([&heardBack, words](const DictationTranscriber::Request &) {
            for (int i = 0; i < 2000 && !heardBack; ++i)
                std::this_thread::sleep_for(5ms);
            return DictationTranscriber::Result{words, {}};
        });
    };
    auto processed = [&] { return wired.processed(); };

    // The user went on to another application before the text came: the error sound alone.
    {
        SinkMonitorRecorder sink(u"focus-moved"_s);
        ASSERT_TRUE(sink.started());
        dictate(u"Meant for the first window."_s);
        ASSERT_TRUE(other.focus(TestWindow::Line)) << other.error().toStdString();
        heardBack = true;
        ASSERT_TRUE(processed());
        ASSERT_TRUE(soundPlayedAndEnded()) << "no sound at all";
        ASSERT_TRUE(sink.recordFor(0.3));
        const Heard got = heard(sink.stop());
        EXPECT_GT(got.error, 0.3) << "the error sound";
        EXPECT_LT(got.end, 0.05) << "no end sound";
        EXPECT_EQ(other.text(TestWindow::Line), QString());
        EXPECT_EQ(xclipGet(), "Meant for the first window.");
    }

    // The application is busy when the text comes: silence until it takes the text, then the
    // end sound alone.
    ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();
    {
        SinkMonitorRecorder sink(u"busy-before"_s);
        ASSERT_TRUE(sink.started());
        dictate(u"Worth the wait."_s);
        ASSERT_TRUE(window.signal(SIGSTOP));
        heardBack = true;
        ASSERT_TRUE(processed());
        // The delivery is over; the paste waits in the stopped application's queue while a second
        // and a half of the speakers is recorded.
        ASSERT_TRUE(sink.recordFor(1.5));
        EXPECT_FALSE(Sounds::output().isPlaying());
        const Heard got = heard(sink.stop());
        EXPECT_LT(got.end, 0.05) << "the end sound came before the paste landed";
        EXPECT_LT(got.error, 0.05);
    }
    {
        SinkMonitorRecorder sink(u"busy-after"_s);
        ASSERT_TRUE(sink.started());
        ASSERT_TRUE(window.signal(SIGCONT));
        ASSERT_TRUE(lineBecomes(window, u"Worth the wait."_s)) << window.text(TestWindow::Line).toStdString();
        ASSERT_TRUE(soundPlayedAndEnded()) << "no end sound after the paste";
        ASSERT_TRUE(sink.recordFor(0.3));
        const Heard got = heard(sink.stop());
        EXPECT_GT(got.end, 0.3) << "the end sound";
        EXPECT_LT(got.error, 0.05) << "no error sound";
    }
    Config::shared().setPlaySounds(false);
}

} // namespace
