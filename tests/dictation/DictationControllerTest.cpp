#include "DictationController.h"

#include "BackendClient.h"
#include "Config.h"
#include "DataFolder.h"
#include "FakeDictationPorts.h"
#include "FakeHttpServer.h"
#include "HttpClient.h"
#include "LocalTranscriber.h"
#include "LearnedTerms.h"
#include "LogTail.h"
#include "MainThreadQueue.h"
#include "MissingKeyText.h"
#include "ScreenTerms.h"
#include "SnippetStore.h"
#include "Stats.h"
#include "Tasks.h"
#include "TestEnvironment.h"
#include "Transcriber.h"
#include "TranscriberDictationAdapter.h"
#include "VocabularyStore.h"
#include "VoiceIsolation.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Kind = DictationTranscriber::Failure::Kind;
using Clock = DictationController::Clock;

// How long the hotkey is held alone before the hold shows itself.
constexpr std::chrono::milliseconds holdDelay{DictationController::holdConfirmationMs};

namespace {

// Runs `work` on the main thread from a worker and waits for it (the test's event loop runs).
void onMainAndWait(std::function<void()> work)
{
    std::promise<void> done;
    MainThreadQueue::shared().post([&] { work(); done.set_value(); });
    done.get_future().wait();
}

class DictationControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DataFolder::ensureDataFolder();
        Config &config = Config::shared();
        config.setContinuousMode(false);
        config.setShowOverlay(true);
        config.setPlaySounds(true);
        config.setVoiceCommands(true);
        config.setSmartRewrite(true);
        config.setOutputMode(u"transcribe"_s);
        config.setLanguage(u"auto"_s);
        config.setHistoryEnabled(true);

        learned = std::make_unique<LearnedTerms>(dir.filePath(u"learned_terms.json"_s));
        vocabulary = std::make_unique<VocabularyStore>(dir.filePath(u"vocabulary2.json"_s), config);
        snippets = std::make_unique<SnippetStore>(dir.filePath(u"snippets.json"_s));

        context->context.appName = u"Editor"_s;
        context->context.appBundleId = u"org.example.Editor"_s;
        context->context.hasTextField = true;
        makeController();
    }

    void makeController()
    {
        DictationController::Environment env;
        env.now = [this] {
            std::lock_guard lock(clockMutex);
            return clock;
        };
        // Timers run when advance() moves the clock past them.
        env.schedule = [this](int delayMs, std::function<void()> work) {
            events.add(u"schedule %1ms"_s.arg(delayMs));
            std::lock_guard lock(clockMutex);
            timers.push_back({clock + std::chrono::milliseconds(delayMs), std::move(work)});
        };
        env.sleep = [this](std::chrono::milliseconds delay) { events.add(u"sleep %1ms"_s.arg(delay.count())); };
        env.meetingActive = [this] { return meetingActive; };
        env.readKeysSoFar = [this] {
            if (keysNotReadYet)
                std::exchange(keysNotReadYet, nullptr)();
        };
        if (withoutServices) {
            finishController(env);
            return;
        }
        env.sendEvent = [this](const QString &name) { events.add(u"event "_s + name); };
        env.syncStats = [this] { events.add(u"syncStats"_s); };
        env.englishWords = [this] { return &english; };
        env.tell = [this](const QString &summary, const QString &body) { events.add(u"tell "_s + summary + u": "_s + body); };
        env.failedRecordingsFolder = dir.filePath(u"failed_recordings"_s);
        env.vocabulary = vocabulary.get();
        env.snippets = snippets.get();
        env.learnedTerms = learned.get();
        finishController(env);
    }

    void finishController(DictationController::Environment env)
    {
        controller = std::make_unique<DictationController>(
            DictationController::Ports{recorder, recogniser ? recogniser : transcriber, rewriter, context, insertion,
                                       overlay, sounds, menu},
            std::move(env));
    }

    // The real recogniser in place of the fake, asking `server` as Groq (with a key) and
    // nothing on the device; useFakeRecogniser() goes back.
    void useGroqAt(const FakeHttpServer &server)
    {
        qputenv("ORVELLA_GROQ_URL", QByteArray::fromStdString(server.origin()));
        qputenv("GROQ_API_KEY", "key");
        Config::shared().setOfflineMode(false);
        Config::shared().setSttEngine(u"stt80"_s);
        controller.reset();
        service = std::make_unique<Transcriber>(Transcriber::Params{
            .termFrequencyPath = dir.filePath(u"term_frequency.json"_s),
            .local = std::make_shared<LocalTranscriber>(
                LocalTranscriber::Options{.modelFolder = dir.filePath(u"no-models"_s)}),
            .isModelDownloaded = [] { return false; },
            .backend = std::make_shared<BackendClient>(BackendClient::Params{.origin = {}}),
            .loadKeychain = [](const QString &) { return std::optional<QString>(); }});
        recogniser = std::make_shared<TranscriberDictationAdapter>(*service);
        makeController();
    }

    void useFakeRecogniser()
    {
        controller.reset();
        Tasks::waitForAll();
        recogniser.reset();
        service.reset();
        qunsetenv("GROQ_API_KEY");
        qunsetenv("ORVELLA_GROQ_URL");
        makeController();
    }

    void TearDown() override
    {
        if (controller)
            waitUntilIdle();
        controller.reset();
        Tasks::waitForAll();
        qunsetenv("GROQ_API_KEY"); // useGroqAt's, when a test stopped before going back
        qunsetenv("ORVELLA_GROQ_URL");
        vocabulary->waitForWrites();
        snippets->waitForWrites();
        Config::shared().setCustomVocabulary({});
    }

    // Moves the clock and runs the timers that are due, in order. Main thread.
    void advance(std::chrono::milliseconds by)
    {
        {
            std::lock_guard lock(clockMutex);
            clock += by;
        }
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(clockMutex);
                auto due = std::min_element(timers.begin(), timers.end(),
                                            [](const auto &a, const auto &b) { return a.first < b.first; });
                if (due == timers.end() || due->first > clock)
                    return;
                work = std::move(due->second);
                timers.erase(due);
            }
            work();
        }
    }

    // A chunk file of the recording, in a folder of the test.
    QString chunk(const QString &name)
    {
        const QString path = chunkDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
        return path;
    }

    // Lets the event loop run until the dictation has ended and its last queued step ran. Once
    // isProcessing is false the task no longer waits for the main thread, so waiting for the
    // pool here cannot block it.
    void waitUntilIdle()
    {
        QElapsedTimer timer;
        timer.start();
        while (controller->isProcessing() && timer.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_FALSE(controller->isProcessing()) << "the dictation did not end";
        Tasks::waitForAll();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Lets the event loop run until the context read of the recording has answered (it runs on
    // a task, as a real one does, so that the press never waits for it).
    void settleContext()
    {
        QElapsedTimer timer;
        timer.start();
        while (controller->isReadingContext() && timer.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_FALSE(controller->isReadingContext()) << "the context read did not answer";
    }

    // The hotkey's press, and the context read's answer.
    void press()
    {
        controller->hotkeyPressed();
        settleContext();
    }

    // One hold-to-talk dictation whose recording is `chunks`.
    void dictate(const QStringList &chunks)
    {
        {
            std::lock_guard lock(recorder->mutex_);
            recorder->chunks = chunks;
        }
        press();
        QCoreApplication::processEvents();
        advance(2s);
        controller->hotkeyReleased();
        waitUntilIdle();
    }

    // Lets the event loop run until `done` holds (10 s at most); whether it does.
    bool waitFor(const std::function<bool()> &done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }

    // The recorder cuts `path` while the recording goes on (its callback comes on the main
    // thread); the stop returns it too.
    void cutWhileRecording(const QString &path)
    {
        ASSERT_TRUE(recorder->onChunk);
        {
            std::lock_guard lock(recorder->mutex_);
            recorder->chunks << path;
        }
        recorder->onChunk(path);
    }

    std::vector<DictationTranscriber::Request> requests()
    {
        std::lock_guard lock(transcriber->mutex_);
        return transcriber->requests;
    }

    // A dictation of one chunk transcribed as `text`.
    void dictateText(const QString &text)
    {
        const QString path = chunk(u"chunk-%1.wav"_s.arg(++chunkNumber));
        transcriber->script(path, {FakeTranscriber::text(text)});
        dictate({path});
    }

    // The pipeline alone, on a task, for a recording made without the session.
    void runPipeline(const QStringList &chunks)
    {
        std::atomic<bool> done = false;
        runTracedTask([&] {
            controller->processRecording(chunks, 1.0, 1.0f);
            done = true;
        });
        QElapsedTimer timer;
        timer.start();
        while (!done && timer.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(done);
        waitUntilIdle();
    }

    QString newestHistoryText()
    {
        const auto history = Stats::history();
        return history.empty() ? QString() : history.front().fullText;
    }

    QTemporaryDir dir;
    QTemporaryDir chunkDir;
    int chunkNumber = 0;
    EventLog events;
    std::mutex clockMutex;
    Clock::time_point clock = Clock::time_point(1000h);
    std::vector<std::pair<Clock::time_point, std::function<void()>>> timers; // guarded by clockMutex
    bool meetingActive = false;
    // The hotkey listener's events the X server has sent but the program has not read yet:
    // readKeysSoFar() handles them.
    std::function<void()> keysNotReadYet;
    bool withoutServices = false; // makeController() gives only the clock, the timers and the meeting state
    ScreenTerms::WordList english{{u"tuesday"_s}};
    std::unique_ptr<LearnedTerms> learned;
    std::unique_ptr<VocabularyStore> vocabulary;
    std::unique_ptr<SnippetStore> snippets;
    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>(events);
    std::shared_ptr<FakeTranscriber> transcriber = std::make_shared<FakeTranscriber>(events);
    std::unique_ptr<Transcriber> service; // the real recogniser's (useGroqAt)
    std::shared_ptr<DictationTranscriber> recogniser; // replaces the fake when set before makeController()
    std::shared_ptr<FakeRewriter> rewriter = std::make_shared<FakeRewriter>(events);
    std::shared_ptr<FakeContextSource> context = std::make_shared<FakeContextSource>(events);
    std::shared_ptr<FakeInsertion> insertion = std::make_shared<FakeInsertion>(events);
    std::shared_ptr<FakeOverlay> overlay = std::make_shared<FakeOverlay>(events);
    std::shared_ptr<FakeSounds> sounds = std::make_shared<FakeSounds>(events);
    std::shared_ptr<FakeMenu> menu = std::make_shared<FakeMenu>(events);
    std::unique_ptr<DictationController> controller;
};

// ---- The session -----------------------------------------------------------------------------

TEST_F(DictationControllerTest, HoldToTalkPlaysTheStartSoundOnlyAfterTheFirstBuffer)
{
    const QString path = chunk(u"one.wav"_s);
    transcriber->script(path, {FakeTranscriber::text(u"Hello there."_s)});
    recorder->chunks = {path};

    press();
    EXPECT_TRUE(controller->isRecording());
    ASSERT_TRUE(recorder->onReady);
    advance(40ms);
    recorder->onReady(); // a warm stream's first buffer
    EXPECT_FALSE(events.has(u"sound.start"_s)) << "the hold is not confirmed yet";
    advance(holdDelay - 40ms);
    EXPECT_EQ(events.count(u"sound.start"_s), 1);

    advance(3s);
    controller->hotkeyReleased();
    EXPECT_TRUE(controller->isProcessing()) << "set before the task starts";
    waitUntilIdle();

    const QStringList expected = {u"recorder.start"_s, u"schedule %1ms"_s.arg(holdDelay.count()), u"context.read"_s, u"context.answered"_s,
        u"icon 1"_s,
        u"pill.recording false Editor"_s, u"sound.start"_s, u"icon 2"_s, u"pill.processing"_s, u"recorder.stop"_s,
        u"transcribe one.wav"_s, u"rewrite Hello there. [auto] before="_s,
        u"termFrequency Hello there."_s, u"insert 'Hello there.' after '<none>'"_s, u"pill.hide"_s,
        u"sound.end"_s, u"menu.rebuild"_s, u"icon 0"_s};
    QStringList seen = events.all();
    seen.removeAll(u"syncStats"_s);
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(QFile::exists(path)) << "a transcribed chunk is deleted";
    EXPECT_EQ(transcriber->preconnects, 1);
    EXPECT_EQ(controller->lastText(), u"Hello there."_s);
    EXPECT_EQ(newestHistoryText(), u"Hello there."_s);
    EXPECT_FALSE(controller->capturedContext()) << "cleared after the text stages";
}

TEST_F(DictationControllerTest, ExternalInputWarmsUpUntilTheFirstBuffer)
{
    recorder->external = true;
    press();
    advance(holdDelay);
    EXPECT_TRUE(events.has(u"pill.warmingUp false Editor"_s));
    advance(5s);
    recorder->onReady();
    EXPECT_TRUE(events.has(u"pill.recording false Editor"_s));
    EXPECT_EQ(events.count(u"sound.start"_s), 1);
    EXPECT_EQ(recorder->ownSounds, 1) << "the start sound at the first buffer is marked";
    controller->chordDetected();
    EXPECT_FALSE(controller->isRecording());
    EXPECT_TRUE(events.has(u"pill.hide"_s)) << "a chord after the confirmation hides the pill";
    EXPECT_TRUE(events.has(u"recorder.cancel"_s));
    EXPECT_FALSE(events.has(u"sound.end"_s));
}

// The focused application may answer its accessibility slowly: the recorder, the hold's
// timer, the start sound and the pill never wait for it. The pill names the application once
// the answer is in, and the dictation's requests carry it.
TEST_F(DictationControllerTest, ThePressNeverWaitsForTheFocusedApplication)
{
    const QString path = chunk(u"slow.wav"_s);
    transcriber->script(path, {FakeTranscriber::text(u"Hello there."_s)});
    recorder->chunks = {path};
    context->context.selectedText = u"two words"_s;
    context->hold();

    controller->hotkeyPressed();
    ASSERT_TRUE(recorder->onReady);
    recorder->onReady();
    advance(holdDelay);
    EXPECT_TRUE(waitFor([&] { return events.has(u"context.read"_s); }));
    const QStringList atTheHold = events.all();
    EXPECT_FALSE(atTheHold.contains(u"context.answered"_s)) << atTheHold.join(u' ').toStdString();
    const QStringList shown = {u"recorder.start"_s, u"schedule %1ms"_s.arg(holdDelay.count()), u"icon 1"_s, u"pill.recording false "_s,
                               u"sound.start"_s};
    QStringList seen = atTheHold;
    seen.removeAll(u"context.read"_s);
    EXPECT_EQ(seen, shown);

    context->release();
    ASSERT_TRUE(waitFor([&] { return controller->capturedContext().has_value(); }));
    EXPECT_EQ(events.all().last(), u"pill.recording true Editor"_s) << "the pill follows the answer";
    advance(2s);
    controller->hotkeyReleased();
    waitUntilIdle();
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].appName, u"Editor"_s);
    EXPECT_EQ(events.count(u"sound.start"_s), 1);
}

// A release before the answer: the dictation waits for it before its first chunk (the pipeline
// on its task, never the main thread), and takes it.
TEST_F(DictationControllerTest, ADictationWaitsForItsContextOffTheMainThread)
{
    const QString path = chunk(u"late.wav"_s);
    transcriber->script(path, {FakeTranscriber::text(u"Hello there."_s)});
    recorder->chunks = {path};
    context->hold();
    controller->hotkeyPressed();
    recorder->onReady();
    advance(2s);
    controller->hotkeyReleased();
    // The main thread goes on meanwhile: a queued step runs.
    bool mainThreadRan = false;
    MainThreadQueue::shared().post([&] { mainThreadRan = true; });
    EXPECT_TRUE(waitFor([&] { return mainThreadRan && events.has(u"recorder.stop"_s); }));
    EXPECT_TRUE(requests().empty()) << "no chunk goes without its context";
    context->release();
    waitUntilIdle();
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].appName, u"Editor"_s);
    EXPECT_TRUE(events.has(u"rewrite Hello there. [auto] before="_s)) << "the rewrite has its context";
}

TEST_F(DictationControllerTest, ContinuousModeStopsOnTheSecondPressAsAPlainDictation)
{
    Config::shared().setContinuousMode(true);
    const QString path = chunk(u"c.wav"_s);
    transcriber->script(path, {FakeTranscriber::text(u"Plain words"_s)});
    recorder->chunks = {path};
    rewriter->answer = u"An answer"_s;

    press();
    controller->activateCommandMode();
    settleContext();
    EXPECT_TRUE(controller->isCommandMode());
    controller->hotkeyReleased();
    EXPECT_TRUE(controller->isRecording()) << "the release does nothing";
    press();
    EXPECT_FALSE(controller->isRecording());
    waitUntilIdle();

    EXPECT_TRUE(events.matching(u"runCommand"_s).isEmpty());
    EXPECT_TRUE(events.has(u"insert 'Plain words' after '<none>'"_s));
}

TEST_F(DictationControllerTest, PressesDuringProcessingOrAMeetingAreIgnored)
{
    recorder->chunks = {chunk(u"p.wav"_s)};
    press();
    controller->hotkeyReleased();
    press(); // while the recorder is still being stopped
    waitUntilIdle();
    EXPECT_EQ(events.count(u"recorder.start"_s), 1);

    meetingActive = true;
    const LogTail log;
    press();
    EXPECT_EQ(events.count(u"recorder.start"_s), 1);
    EXPECT_TRUE(log.contains(u"[Murmo] Meeting active — normal dictation blocked"_s));
}

TEST_F(DictationControllerTest, SilentRecordingReturnsToIdleQuietly)
{
    press();
    advance(1s);
    controller->hotkeyReleased();
    waitUntilIdle();
    const QStringList tail = events.all().mid(events.all().indexOf(u"recorder.stop"_s));
    EXPECT_EQ(tail, (QStringList{u"recorder.stop"_s, u"icon 0"_s, u"pill.hide"_s}));
    EXPECT_FALSE(controller->isProcessing());
}

// A shortcut typed with the hotkey (Ctrl+C) records from the press, but leaves no trace: the
// start sound, the pill and the icon wait for the hold's delay without another key. People
// hold Control up to half a second before the letter; a letter the program has not read when
// the delay runs out (a busy main thread) is read then, and still is a shortcut.
TEST_F(DictationControllerTest, AShortcutOrATapLeavesNoTrace)
{
    enum class Then { Chord, Release, ChordReadAtTheDelay };
    const struct {
        const char *name;
        std::chrono::milliseconds after;
        Then then;
    } cases[] = {{"chord at 300 ms", 300ms, Then::Chord},
                 {"chord at 500 ms", 500ms, Then::Chord},
                 {"tap of 150 ms", 150ms, Then::Release},
                 {"chord at 450 ms read only when the delay ran out", holdDelay, Then::ChordReadAtTheDelay}};
    for (const auto &c : cases) {
        events.clear();
        press();
        EXPECT_TRUE(events.has(u"recorder.start"_s)) << c.name;
        advance(40ms);
        recorder->onReady(); // a warm stream's first buffer
        if (c.then == Then::ChordReadAtTheDelay)
            keysNotReadYet = [this] { controller->chordDetected(); };
        advance(c.after - 40ms);
        if (c.then == Then::Chord)
            controller->chordDetected();
        else if (c.then == Then::Release)
            controller->hotkeyReleased();
        EXPECT_FALSE(keysNotReadYet) << c.name << ": the keys were not read before the hold was confirmed";
        advance(1s);
        waitUntilIdle();
        EXPECT_FALSE(events.has(u"sound.start"_s)) << c.name;
        EXPECT_TRUE(events.matching(u"pill."_s).isEmpty()) << c.name << events.all().join(u' ').toStdString();
        EXPECT_TRUE(events.matching(u"icon"_s).isEmpty()) << c.name;
        EXPECT_EQ(events.has(u"recorder.cancel"_s), c.then != Then::Release) << c.name;
        EXPECT_FALSE(controller->isRecording()) << c.name;
    }
}

// Without a microphone (none, or only the speakers' monitor) the recorder's start records
// nothing: once the hold is confirmed the card says so with the error sound, and the release
// sends and types nothing. A shortcut still leaves no trace.
TEST_F(DictationControllerTest, WithoutAMicrophoneTheHoldSaysSoAndTheReleaseSendsNothing)
{
    recorder->startError = MicrophoneError::NoMicrophone;
    const struct {
        const char *name;
        bool chord; // at 150 ms, else held for a second
    } cases[] = {{"held", false}, {"shortcut", true}};
    for (const auto &c : cases) {
        events.clear();
        controller->hotkeyPressed();
        advance(150ms);
        if (c.chord)
            controller->chordDetected();
        advance(850ms);
        controller->hotkeyReleased();
        advance(1s);
        waitUntilIdle();
        EXPECT_EQ(events.count(u"card[No microphone detected] "_s + noMicrophoneText()), c.chord ? 0 : 1) << c.name;
        EXPECT_EQ(events.count(u"sound.beep"_s), c.chord ? 0 : 1) << c.name;
        EXPECT_FALSE(events.has(u"sound.start"_s)) << c.name;
        EXPECT_TRUE(events.matching(u"pill."_s).isEmpty()) << c.name << events.all().join(u' ').toStdString();
        EXPECT_TRUE(events.matching(u"icon"_s).isEmpty()) << c.name;
        EXPECT_TRUE(events.matching(u"transcribe"_s).isEmpty()) << c.name;
        EXPECT_FALSE(controller->isRecording()) << c.name;
    }
}

// The log tells a shortcut nobody noticed from a recording whose start the user saw and heard.
TEST_F(DictationControllerTest, TheChordsLogLineSaysWhatTheUserSaw)
{
    const struct {
        const char *name;
        std::chrono::milliseconds heldFor;
        QString line;
    } cases[] = {
        {"before the hold is confirmed", 450ms, u"[Murmo] Chord detected — cancelling recording silently\n"_s},
        {"after the start sound", holdDelay + 200ms,
         u"[Murmo] Chord detected — recording cancelled after its start was shown\n"_s},
    };
    for (const auto &c : cases) {
        LogTail log;
        events.clear();
        press();
        advance(40ms);
        recorder->onReady();
        advance(c.heldFor - 40ms);
        controller->chordDetected();
        waitUntilIdle();
        EXPECT_EQ(log.count(u"[Murmo] Chord detected"_s), 1) << c.name;
        EXPECT_TRUE(log.contains(c.line)) << c.name << log.text().toStdString();
    }
}

// A key pressed with the hotkey drops the recording unsent, whenever it comes. Before the start
// showed it was a shortcut, speech in the room or not: no trace. After it, words the recording
// held are the user's, lost: the card and the error sound say so. A slow shortcut (the key held,
// a pause in silence, then its letter) lost nothing: the pill goes, and nothing more.
TEST_F(DictationControllerTest, AChordAfterTheStartTellsOfTheWordsItDropped)
{
    const struct {
        const char *name;
        std::chrono::milliseconds heldFor;
        bool heldSpeech;
        QStringList after; // the events from the chord on
    } cases[] = {
        {"before the start, someone talking", 450ms, true, {u"recorder.cancel"_s}},
        {"after the start, in silence", holdDelay + 800ms, false, {u"recorder.cancel"_s, u"icon 0"_s, u"pill.hide"_s}},
        {"after the start, over speech", holdDelay + 800ms, true,
         {u"recorder.cancel"_s, u"icon 0"_s,
          u"card[%1] %2"_s.arg(DictationController::nothingTypedTitle(), DictationController::chordCancelledText()),
          u"card.copies "_s, u"sound.beep"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        recorder->heldSpeech = c.heldSpeech;
        recorder->ownSounds = 0;
        press();
        advance(40ms);
        recorder->onReady();
        advance(c.heldFor - 40ms);
        const qsizetype before = events.all().size();
        controller->chordDetected();
        advance(1s);
        waitUntilIdle();
        EXPECT_EQ(events.all().mid(before), c.after) << events.all().join(u' ').toStdString();
        EXPECT_EQ(events.has(u"sound.start"_s), c.heldFor > holdDelay);
        // The start sound, heard back through the speakers, is no speech to the recorder.
        EXPECT_EQ(recorder->ownSounds, events.count(u"sound.start"_s));
        EXPECT_TRUE(events.matching(u"transcribe"_s).isEmpty());
        EXPECT_TRUE(events.matching(u"insert"_s).isEmpty());
        EXPECT_FALSE(controller->isRecording());
    }
    recorder->heldSpeech = false;
}

// The chord's recording ends at once, so a hold begun right after it is its own dictation.
TEST_F(DictationControllerTest, AHoldRightAfterAChordDelivers)
{
    recorder->stopDelay = 250ms; // the real recorder's tail
    const QString path = chunk(u"after-chord.wav"_s);
    transcriber->script(path, {FakeTranscriber::text(u"Second words"_s)});
    recorder->chunks = {path};

    press();
    advance(50ms);
    controller->chordDetected();
    advance(50ms);
    press();
    EXPECT_TRUE(controller->isRecording());
    advance(2s);
    controller->hotkeyReleased();
    waitUntilIdle();
    EXPECT_TRUE(events.has(u"insert 'Second words' after '<none>'"_s)) << events.all().join(u'\n').toStdString();
}

// The pill's cancel control frees the hotkey at once; the cancelled run, still waiting for its
// service, neither retries, nor reports, nor delivers, and its audio is kept.
TEST_F(DictationControllerTest, ACancelFreesTheHotkeyAtOnce)
{
    const QString first = chunk(u"hanging.wav"_s);
    std::promise<void> started;
    std::promise<void> serviceAnswers;
    auto answer = serviceAnswers.get_future().share();
    transcriber->script(first, {[&started, answer](const DictationTranscriber::Request &) {
        started.set_value();
        answer.wait(); // the aborted request returns only now
        return DictationTranscriber::Result{std::nullopt, {Kind::Other, u"aborted"_s, u"TransportError:0"_s}};
    }});
    recorder->chunks = {first};
    press();
    advance(1s);
    controller->hotkeyReleased();
    auto startedFuture = started.get_future();
    while (startedFuture.wait_for(5ms) != std::future_status::ready)
        QCoreApplication::processEvents();

    controller->overlayDidCancel();
    EXPECT_FALSE(controller->isProcessing());
    EXPECT_TRUE(controller->isCancelled());
    const QString second = chunk(u"next.wav"_s);
    transcriber->script(second, {FakeTranscriber::text(u"Next words"_s)});
    {
        std::lock_guard lock(recorder->mutex_);
        recorder->chunks = {second};
    }
    press();
    EXPECT_TRUE(controller->isRecording()) << "the next press records at once";
    advance(1s);
    controller->hotkeyReleased();
    // Not waitUntilIdle(): the pool still runs the cancelled dictation.
    QElapsedTimer timer;
    timer.start();
    while (controller->isProcessing() && timer.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(events.has(u"insert 'Next words' after '<none>'"_s));

    events.clear();
    serviceAnswers.set_value();
    Tasks::waitForAll();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(transcriber->requests.size(), 2u) << "no retry after a cancel";
    QStringList seen = events.all();
    seen.removeAll(u"icon 0"_s); // the icon is idle anyway
    seen.removeAll(u"syncStats"_s); // the second dictation's
    seen.removeAll(u"menu.rebuild"_s); // the second dictation's, after its record
    EXPECT_TRUE(seen.isEmpty()) << seen.join(u' ').toStdString();
    EXPECT_TRUE(QDir(dir.filePath(u"failed_recordings"_s)).exists(u"hanging.wav"_s));
}

// Whatever ends the session (the program's end, a sign-out, a sleep) keeps the audio of a
// dictation under way and sends and delivers nothing more; outside the program's end the pill
// and the tray icon go back to idle, and the hotkey is free.
TEST_F(DictationControllerTest, EverySessionEndKeepsTheAudioOfADictationUnderWay)
{
    const QDir failed(dir.filePath(u"failed_recordings"_s));
    const struct {
        const char *name;
        SessionEnd end;
        const char *line; // how the log tells it
    } ends[] = {
        {"quit", SessionEnd::Quit, "[Murmo] Quitting during a recording"},
        {"sign-out", SessionEnd::SignOut, "[Murmo] Signing out during a recording"},
        {"sleep", SessionEnd::Sleep, "[Murmo] Going to sleep during a recording"},
    };
    int round = 0;
    for (const auto &e : ends) {
        SCOPED_TRACE(e.name);
        ++round;
        // While recording.
        const QString recording = chunk(u"recording-%1.wav"_s.arg(round));
        {
            std::lock_guard lock(recorder->mutex_);
            recorder->chunks = {recording};
        }
        press();
        advance(1s);
        events.clear();
        const LogTail log;
        controller->endSession(e.end);
        EXPECT_FALSE(controller->isRecording());
        Tasks::waitForAll(); // outside the program's end the recorder stops on a task
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(); // and says so on the main thread
        EXPECT_TRUE(failed.exists(QFileInfo(recording).fileName()));
        EXPECT_TRUE(log.contains(QString::fromUtf8(e.line)));
        EXPECT_EQ(events.has(u"pill.hide"_s), e.end != SessionEnd::Quit);

        // While processing: the run delivers nothing afterwards.
        const QString path = chunk(u"processing-%1.wav"_s.arg(round));
        std::promise<void> started;
        std::promise<void> ended;
        auto endedFuture = ended.get_future().share();
        transcriber->script(path, {[&started, endedFuture](const DictationTranscriber::Request &) {
            started.set_value();
            endedFuture.wait();
            return DictationTranscriber::Result{u"Too late"_s, {}};
        }});
        {
            std::lock_guard lock(recorder->mutex_);
            recorder->chunks = {path};
        }
        press();
        advance(1s);
        controller->hotkeyReleased();
        auto startedFuture = started.get_future();
        while (startedFuture.wait_for(5ms) != std::future_status::ready)
            QCoreApplication::processEvents();
        events.clear();
        controller->endSession(e.end);
        EXPECT_TRUE(failed.exists(QFileInfo(path).fileName()));
        EXPECT_EQ(controller->isProcessing(), false);
        ended.set_value();
        Tasks::waitForAll();
        QCoreApplication::processEvents();
        EXPECT_TRUE(events.matching(u"insert"_s).isEmpty());
        EXPECT_FALSE(events.has(u"sound.end"_s));
    }
}

TEST_F(DictationControllerTest, ASelectionOfTwoCharactersCountsAsReplacing)
{
    const struct {
        QString selected;
        bool replacing;
    } cases[] = {{u" a \n"_s, false}, {u"ab"_s, true}};
    for (const auto &c : cases) {
        events.clear();
        context->context.selectedText = c.selected;
        press();
        advance(holdDelay);
        EXPECT_TRUE(events.has(u"pill.recording %1 Editor"_s.arg(boolText(c.replacing)))) << c.selected.toStdString();
        controller->chordDetected();
    }
}

TEST_F(DictationControllerTest, CommandModeCapturesTheSelectionAndRestoresTheClipboard)
{
    const struct {
        const char *name;
        std::optional<QString> clipboard;
        QString accessibleSelection;
        bool terminal;
        QString capturedSelection;
        std::optional<QString> clipboardAfter;
    } cases[] = {
        {"clipboard restored", u"saved text"_s, {}, false, u"selected words"_s, u"saved text"_s},
        {"empty clipboard keeps the copy", std::nullopt, {}, false, u"selected words"_s, u"selected words"_s},
        {"an accessible selection wins", u"saved text"_s, u"from the field"_s, false, u"from the field"_s, u"saved text"_s},
        {"a terminal's selection is the primary one", u"saved text"_s, {}, true, u"ls -la"_s, u"saved text"_s},
    };
    for (const auto &c : cases) {
        events.clear();
        insertion->clipboard = c.clipboard;
        insertion->selection = u"selected words"_s;
        insertion->primary = u"ls -la"_s;
        insertion->terminal = c.terminal;
        context->context.selectedText.clear();
        press();
        context->context.selectedText = c.accessibleSelection;
        controller->activateCommandMode();
        settleContext();
        EXPECT_TRUE(events.has(u"pill.command"_s)) << c.name;
        EXPECT_TRUE(events.has(u"schedule 350ms"_s)) << c.name;
        advance(350ms);
        ASSERT_TRUE(controller->capturedContext()) << c.name;
        EXPECT_EQ(controller->capturedContext()->selectedText, c.capturedSelection) << c.name;
        EXPECT_EQ(insertion->clipboard, c.clipboardAfter) << c.name;
        controller->chordDetected();
    }

    // A busy application takes its copy keys after the first look: the selection is still
    // taken, and the user's clipboard comes back after the late copy, not before it.
    events.clear();
    insertion->clipboard = u"saved text"_s;
    insertion->terminal = false;
    insertion->copiesLate = true;
    context->context.selectedText.clear();
    press();
    controller->activateCommandMode();
    settleContext();
    advance(350ms);
    advance(DictationController::commandCopyRecheckMs * 1ms);
    EXPECT_EQ(insertion->clipboard, u"saved text"_s);
    EXPECT_TRUE(controller->capturedContext()->selectedText.isEmpty());
    insertion->copyNow();
    advance(DictationController::commandCopyRecheckMs * 1ms);
    EXPECT_EQ(controller->capturedContext()->selectedText, u"selected words"_s);
    EXPECT_EQ(insertion->clipboard, u"saved text"_s);
    EXPECT_EQ(events.count(u"restoreClipboard saved text"_s), 1);
    controller->chordDetected();
    insertion->copiesLate = false;
}

// ---- The pipeline ----------------------------------------------------------------------------

TEST_F(DictationControllerTest, ChunkProgressOnlyForSeveralChunksAndJoinedBoundaries)
{
    dictateText(u"One chunk"_s);
    EXPECT_TRUE(events.matching(u"pill.progress"_s).isEmpty());

    events.clear();
    const QStringList chunks = {chunk(u"a.wav"_s), chunk(u"b.wav"_s), chunk(u"c.wav"_s)};
    transcriber->script(chunks[0], {FakeTranscriber::text(u"we should meet on Monday at the"_s)});
    transcriber->script(chunks[1], {FakeTranscriber::text(u"  "_s)});
    transcriber->script(chunks[2], {FakeTranscriber::text(u"at the office"_s)});
    dictate(chunks);
    EXPECT_EQ(events.matching(u"pill.progress"_s), (QStringList{u"pill.progress 1/3"_s, u"pill.progress 2/3"_s, u"pill.progress 3/3"_s}));
    EXPECT_EQ(transcriber->requests.back().contextText, u"we should meet on Monday at the"_s)
        << "a blank chunk is not the next chunk's context";
    EXPECT_TRUE(events.has(u"insert 'We should meet on Monday at the office' after '<none>'"_s))
        << events.all().join(u'\n').toStdString();
}

// A data folder that takes no record costs the History its entries, not the user their words:
// the text is still typed, and the loss told once for the run, not at every dictation.
TEST_F(DictationControllerTest, ARecordTheDataFolderCannotTakeIsToldOncePerRun)
{
    Config::shared().setSmartRewrite(false);
    {
        TestEnvironment::BlockedDataFolder blocked;
        ASSERT_TRUE(blocked.blocked());
        dictateText(u"First words"_s);
        dictateText(u"Second words"_s);
        EXPECT_EQ(events.matching(u"insert '"_s).size(), 2) << events.all().join(u'\n').toStdString();
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !events.matching(u"tell "_s).isEmpty(); }));
    }
    dictateText(u"Third words"_s);
    EXPECT_EQ(newestHistoryText(), u"Third words"_s);
    EXPECT_EQ(events.matching(u"tell "_s),
              (QStringList{u"tell Dictations are not being saved to your History: Orvella could not write its "
                           u"statistics in ~/.murmo. Your words are still typed, but they are not kept in the "
                           u"History or the figures until Orvella can write there."_s}));
}

TEST_F(DictationControllerTest, WithoutAContextNothingIsRewritten)
{
    Config::shared().setOutputMode(u"translate"_s);
    const QString path = chunk(u"n.wav"_s);
    transcriber->script(path, {FakeTranscriber::text(u"Hello world"_s)});
    runPipeline({path});
    EXPECT_TRUE(events.matching(u"rewrite"_s).isEmpty());
    EXPECT_TRUE(events.has(u"insert 'Hello world' after '<none>'"_s));
    EXPECT_EQ(transcriber->requests.back().appName, std::nullopt);
}

TEST_F(DictationControllerTest, SnippetsExpandOutsideCommandModeOnly)
{
    ASSERT_TRUE(snippets->add(u"my sign-off"_s, u"Best regards,\nAda"_s));
    dictateText(u"My sign-off."_s);
    EXPECT_TRUE(events.has(u"insert 'Best regards,\nAda' after '<none>'"_s));
    EXPECT_TRUE(events.matching(u"rewrite"_s).isEmpty());
    EXPECT_EQ(newestHistoryText(), u"(snippet) Best regards,\nAda"_s);
    EXPECT_TRUE(controller->lastText().isEmpty()) << "a snippet is never corrected by voice";

    events.clear();
    rewriter->answer = u"Done."_s;
    const QString path = chunk(u"s.wav"_s);
    transcriber->script(path, {FakeTranscriber::text(u"My sign-off."_s)});
    recorder->chunks = {path};
    press();
    controller->activateCommandMode();
    settleContext();
    advance(350ms);
    controller->hotkeyReleased();
    waitUntilIdle();
    EXPECT_EQ(events.matching(u"runCommand"_s).size(), 1);
    EXPECT_FALSE(controller->isCommandMode());
}

TEST_F(DictationControllerTest, TranslationSkipsSpokenCommandsAndLearning)
{
    Config::shared().setOutputMode(u"translate"_s);
    context->context.windowTitle = u"Grafana dashboards Grafana"_s;
    rewriter->onRewrite = [](const QString &) { return DictationRewriter::Rewrite{u"Löschen Sie Grafana."_s, true}; };
    dictateText(u"Delete that Grafana."_s);
    EXPECT_TRUE(events.has(u"rewrite Delete that Grafana. [auto] before="_s));
    EXPECT_TRUE(events.matching(u"key"_s).isEmpty());
    EXPECT_TRUE(events.has(u"insert 'Löschen Sie Grafana.' after '<none>'"_s));
    EXPECT_TRUE(learned->state().pending.empty()) << "no learning while translating";
}

TEST_F(DictationControllerTest, NonLatinTextIsTranslatedButNeverFormatted)
{
    rewriter->onRewrite = [](const QString &) { return DictationRewriter::Rewrite{u"Good morning."_s, true}; };
    dictateText(u"おはようございます"_s);
    EXPECT_TRUE(events.matching(u"rewrite"_s).isEmpty());
    EXPECT_TRUE(events.has(u"insert 'おはようございます' after '<none>'"_s));

    events.clear();
    Config::shared().setOutputMode(u"translate"_s);
    dictateText(u"おはようございます"_s);
    EXPECT_EQ(events.matching(u"rewrite"_s).size(), 1);
    EXPECT_TRUE(events.has(u"insert 'Good morning.' after '<none>'"_s));

    events.clear();
    Config::shared().setOutputMode(u"transliterate"_s);
    dictateText(u"おはようございます"_s);
    EXPECT_EQ(events.matching(u"rewrite"_s), QStringList{u"rewrite おはようございます [en] before="_s});
}

TEST_F(DictationControllerTest, ChunkFailures)
{
    const QDir failed(dir.filePath(u"failed_recordings"_s));
    // A network error twice on chunk 2 of 3 inserts chunk 1's text, keeps the audio not
    // transcribed, reports the failure and sounds the error.
    {
        const QStringList chunks = {chunk(u"n1.wav"_s), chunk(u"n2.wav"_s), chunk(u"n3.wav"_s)};
        transcriber->script(chunks[0], {FakeTranscriber::text(u"First part."_s)});
        transcriber->script(chunks[1], {FakeTranscriber::failure(Kind::NetworkError, u"TransportError:0"_s),
                                        FakeTranscriber::failure(Kind::NetworkError, u"TransportError:0"_s)});
        const LogTail log;
        dictate(chunks);
        EXPECT_TRUE(events.has(u"sleep 400ms"_s));
        EXPECT_EQ(events.count(u"transcribe n2.wav"_s), 2);
        EXPECT_FALSE(events.has(u"transcribe n3.wav"_s));
        EXPECT_TRUE(events.has(u"insert 'First part.' after '<none>'"_s));
        EXPECT_TRUE(log.contains(u"[Murmo] ERROR: Chunk 2 failed twice — inserting 1 completed chunk(s)"_s));
        EXPECT_TRUE(events.has(u"event dictation_error reason=TransportError:0"_s));
        EXPECT_TRUE(events.has(u"sound.beep"_s));
        EXPECT_FALSE(events.has(u"sound.end"_s));
        EXPECT_FALSE(QFile::exists(chunks[0])) << "transcribed";
        EXPECT_FALSE(failed.exists(u"n1.wav"_s));
        EXPECT_TRUE(failed.exists(u"n2.wav"_s));
        EXPECT_TRUE(failed.exists(u"n3.wav"_s));
        // What the user said, kept in a folder only they can enter.
        EXPECT_EQ(QFile::permissions(failed.path()) & (QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                       | QFileDevice::ReadOther | QFileDevice::ExeOther), 0);
    }
    // A retry that succeeds goes on.
    {
        events.clear();
        const QStringList chunks = {chunk(u"r1.wav"_s), chunk(u"r2.wav"_s)};
        transcriber->script(chunks[0], {FakeTranscriber::failure(Kind::Other), FakeTranscriber::text(u"Alpha"_s)});
        transcriber->script(chunks[1], {FakeTranscriber::text(u"beta"_s)});
        dictate(chunks);
        EXPECT_TRUE(events.has(u"insert 'Alpha beta' after '<none>'"_s));
    }
    // A missing key on chunk 2 keeps chunk 1's text and the audio not transcribed.
    {
        events.clear();
        const QStringList chunks = {chunk(u"k1.wav"_s), chunk(u"k2.wav"_s), chunk(u"k3.wav"_s)};
        transcriber->script(chunks[0], {FakeTranscriber::text(u"Kept text."_s)});
        transcriber->script(chunks[1], {FakeTranscriber::failure(Kind::NoAPIKey, u"TranscriberError:1"_s)});
        dictate(chunks);
        EXPECT_EQ(events.count(u"transcribe k2.wav"_s), 1) << "no retry";
        EXPECT_TRUE(events.has(u"insert 'Kept text.' after '<none>'"_s));
        EXPECT_TRUE(events.has(u"sound.beep"_s)) << "a partial delivery sounds the error";
        EXPECT_FALSE(events.has(u"sound.end"_s));
        EXPECT_TRUE(failed.exists(u"k2.wav"_s));
        EXPECT_TRUE(failed.exists(u"k3.wav"_s));
        EXPECT_FALSE(failed.exists(u"k1.wav"_s));
    }
}

// A chunk whose service stayed silent for the whole limit is retried with a shorter wait, so a
// dead network reports within 15 s; any other failure's retry keeps the service's limits.
TEST_F(DictationControllerTest, ARetryAfterATimeOutWaitsLess)
{
    for (bool timedOut : {true, false}) {
        events.clear();
        std::vector<int> limits; // the HTTP wait limit each try ran under
        const QString path = chunk(u"t-%1.wav"_s.arg(++chunkNumber));
        transcriber->script(path, {[&limits, timedOut](const DictationTranscriber::Request &) {
                                       limits.push_back(Http::waitLimitMs());
                                       DictationTranscriber::Result result;
                                       result.failure = {Kind::Other, u"timeout: nothing sent or received for 10 s"_s,
                                                         u"TransportError:0"_s, timedOut};
                                       return result;
                                   },
                                   [&limits](const DictationTranscriber::Request &) {
                                       limits.push_back(Http::waitLimitMs());
                                       return DictationTranscriber::Result{u"Made it."_s, {}};
                                   }});
        dictate({path});
        EXPECT_EQ(limits, (std::vector<int>{0, timedOut ? DictationController::retryAfterTimeoutWaitMs : 0})) << timedOut;
        EXPECT_TRUE(events.has(u"insert 'Made it.' after '<none>'"_s)) << timedOut;
    }
    EXPECT_LE(10'000 + DictationController::chunkRetryDelay.count() + DictationController::retryAfterTimeoutWaitMs,
              15'000 - 500) << "room for the replies' own work within 15 s";
}

TEST_F(DictationControllerTest, TranscriptionFailureKeepsTheTenNewestRecordings)
{
    const QString folder = dir.filePath(u"failed_recordings"_s);
    QDir().mkpath(folder);
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < 10; ++i) {
        QFile file(QDir(folder).filePath(u"old-%1.wav"_s.arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.setFileTime(base.addSecs(i), QFileDevice::FileModificationTime);
    }
    // Names that sort first: the newest files must survive whatever their names. The chunks
    // live on another file system where there is one (the temporary folder often is a tmpfs).
    const QTemporaryDir otherFileSystem(u"/dev/shm/orvella-test-XXXXXX"_s);
    const QDir chunkFolder(otherFileSystem.isValid() ? otherFileSystem.path() : chunkDir.path());
    QStringList chunks;
    for (const QString &name : {u"0000-a.wav"_s, u"0000-b.wav"_s}) {
        QFile file(chunkFolder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
        chunks << file.fileName();
    }
    transcriber->script(chunks[0], {FakeTranscriber::failure(Kind::NoAPIKey, u"Transcriber Error:2"_s)});
    const LogTail log;
    dictate(chunks);
    Tasks::waitForAll();

    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names.size(), 10);
    EXPECT_TRUE(names.contains(u"0000-a.wav"_s));
    EXPECT_TRUE(names.contains(u"0000-b.wav"_s));
    EXPECT_FALSE(QFile::exists(chunks[0])) << "moved, not copied";
    EXPECT_FALSE(names.contains(u"old-0.wav"_s));
    EXPECT_FALSE(names.contains(u"old-1.wav"_s));
    EXPECT_TRUE(events.has(u"sound.beep"_s));
    EXPECT_TRUE(events.has(u"event dictation_error reason=Transcriber_Error:2"_s));
    EXPECT_TRUE(log.contains(u"[Murmo] ERROR: Transcription error: test failure"_s));
    EXPECT_FALSE(events.matching(u"insert"_s).size());
}

TEST_F(DictationControllerTest, CancelBeforeAChunkKeepsItAndTheRest)
{
    const QStringList chunks = {chunk(u"x1.wav"_s), chunk(u"x2.wav"_s), chunk(u"x3.wav"_s)};
    transcriber->script(chunks[0], {[this](const DictationTranscriber::Request &) {
        onMainAndWait([this] { controller->overlayDidCancel(); });
        return DictationTranscriber::Result{u"Never typed"_s, {}};
    }});
    const LogTail log;
    dictate(chunks);
    EXPECT_FALSE(events.has(u"transcribe x2.wav"_s));
    for (const QString &path : chunks)
        EXPECT_FALSE(QFile::exists(path));
    const QDir failed(dir.filePath(u"failed_recordings"_s));
    EXPECT_FALSE(failed.exists(u"x1.wav"_s)) << "transcribed";
    EXPECT_TRUE(failed.exists(u"x2.wav"_s));
    EXPECT_TRUE(failed.exists(u"x3.wav"_s));
    EXPECT_TRUE(events.matching(u"insert"_s).isEmpty());
    EXPECT_FALSE(events.has(u"sound.beep"_s));
    EXPECT_TRUE(events.matching(u"event"_s).isEmpty()) << "a cancel is no error";
    EXPECT_TRUE(log.contains(u"[Murmo] Discarding result (cancelled)"_s));
}

TEST_F(DictationControllerTest, ACancelDuringTheRewriteReachesTheDelivery)
{
    rewriter->onRewrite = [this](const QString &text) {
        onMainAndWait([this] { controller->overlayDidCancel(); });
        return DictationRewriter::Rewrite{text, true};
    };
    dictateText(u"Some words"_s);
    EXPECT_TRUE(events.has(u"rewrite Some words [auto] before="_s));
    EXPECT_TRUE(events.matching(u"insert"_s).isEmpty());
    EXPECT_FALSE(events.has(u"sound.end"_s));
    EXPECT_FALSE(events.has(u"sound.beep"_s));
    EXPECT_TRUE(events.has(u"pill.hide"_s));
    EXPECT_NE(newestHistoryText(), u"Some words"_s);
}

TEST_F(DictationControllerTest, ACancelledDictationPerformsNoEditAction)
{
    transcriber->onTermFrequency = [this] { onMainAndWait([this] { controller->overlayDidCancel(); }); };
    dictateText(u"Select all."_s);
    EXPECT_TRUE(events.has(u"termFrequency "_s));
    EXPECT_TRUE(events.matching(u"key"_s).isEmpty());
    EXPECT_NE(newestHistoryText(), u"(command)"_s);
}

TEST_F(DictationControllerTest, PrecedingTextForTheLeadingSpace)
{
    dictateText(u"Hello there."_s);
    ContextReader::Context field;
    field.existingText = u"Intro. Hello there."_s;
    ContextReader::Context cursor = field;
    cursor.cursorKnown = true;
    cursor.textBeforeCursor = u"Intro."_s;

    advance(30s);
    EXPECT_EQ(controller->precedingText(std::nullopt), std::nullopt);
    EXPECT_EQ(controller->precedingText(cursor), u"Intro."_s);
    EXPECT_EQ(controller->precedingText(field), u"Intro. Hello there."_s);
    field.existingText = u"Something else"_s;
    EXPECT_EQ(controller->precedingText(field), std::nullopt);
    field.existingText = u"Intro. Hello there."_s;
    advance(100s);
    EXPECT_EQ(controller->precedingText(field), std::nullopt) << "130 s after the insertion";
}

TEST_F(DictationControllerTest, SpokenEditActions)
{
    dictateText(u"Copy that."_s);
    EXPECT_TRUE(events.matching(u"copy "_s).isEmpty()) << "nothing to copy yet";
    EXPECT_EQ(newestHistoryText(), u"(command)"_s);

    dictateText(u"First sentence."_s);
    events.clear();
    dictateText(u"Copy that."_s);
    EXPECT_TRUE(events.has(u"copy First sentence."_s));

    events.clear();
    dictateText(u"Delete that."_s);
    const QStringList expectedTail = {u"key undo"_s, u"pill.hide"_s, u"sound.end"_s, u"menu.rebuild"_s};
    QStringList seen = events.all();
    seen.removeAll(u"syncStats"_s);
    EXPECT_EQ(seen.mid(seen.indexOf(u"key undo"_s), 4), expectedTail);
    EXPECT_TRUE(events.matching(u"insert"_s).isEmpty());
    EXPECT_EQ(newestHistoryText(), u"(command)"_s);

    // A terminal takes no Ctrl+Z: nothing is sent, and the error sound says the edit did not
    // happen.
    events.clear();
    insertion->terminal = true;
    dictateText(u"Delete that."_s);
    EXPECT_FALSE(events.has(u"key undo"_s));
    EXPECT_TRUE(events.has(u"sound.beep"_s)) << events.all().join(u'\n').toStdString();
    EXPECT_FALSE(events.has(u"sound.end"_s));
}

// A correction that cannot change the text leaves it as it was, and the card and the error
// sound say so: one that already stands there, one a terminal cannot take safely, and one made
// after the user went on (another window, a key typed), in a field or a terminal.
TEST_F(DictationControllerTest, ACorrectionThatChangesNothingSaysSo)
{
    const struct {
        const char *name;
        QString dictated;
        QString correction;
        bool terminal;
        bool takesBack; // the terminal's line still ends with the last insertion
        QString notice;
        QString lastTextAfter;
        bool movedOn = false; // the cursor is no longer after the last insertion
    } cases[] = {
        {"the word already stands", u"The sky is blue."_s, u"I meant blue."_s, false, false,
         DictationController::correctionAlreadyStandsText(u"blue"_s), u"The sky is blue."_s},
        {"a terminal whose line may have changed", u"Buy a pair."_s, u"I meant pear."_s, true, false,
         DictationController::correctionRefusedText(), u"Buy a pair."_s},
        {"a terminal that still ends with the dictation", u"Meet at noon."_s, u"I meant nine."_s, true, true,
         QString(), u"Meet at nine."_s},
        {"a field after the user went on", u"The fruit is a pair."_s, u"I meant pear."_s, false, false,
         DictationController::correctionMovedOnText(), u"The fruit is a pair."_s, true},
        {"a word appended after the user went on", u"Ok"_s, u"I meant fine."_s, false, false,
         DictationController::correctionMovedOnText(), u"Ok"_s, true},
        {"a terminal after the user went on", u"Buy a pair."_s, u"I meant pear."_s, true, true,
         DictationController::correctionMovedOnText(), u"Buy a pair."_s, true},
    };
    for (const auto &c : cases) {
        insertion->terminal = c.terminal;
        insertion->takesBackInTerminal = c.takesBack;
        insertion->followsLast = !c.movedOn;
        dictateText(c.dictated);
        advance(1s);
        events.clear();
        const QString history = newestHistoryText();
        dictateText(c.correction);
        advance(50ms);
        Tasks::waitForAll();
        EXPECT_EQ(controller->lastText(), c.lastTextAfter) << c.name;
        if (c.notice.isEmpty()) {
            EXPECT_TRUE(events.has(u"takeBack 'oon.'"_s)) << c.name;
            EXPECT_TRUE(events.has(u"insert 'ine.' after ''"_s)) << c.name;
            EXPECT_TRUE(events.has(u"sound.end"_s)) << c.name;
        } else {
            EXPECT_TRUE(events.has(u"card[%1] %2"_s.arg(DictationController::correctionNotAppliedTitle(), c.notice)))
                << c.name << '\n' << events.all().join(u'\n').toStdString();
            EXPECT_TRUE(events.matching(u"insert"_s).isEmpty()) << c.name;
            EXPECT_TRUE(events.matching(u"takeBack"_s).isEmpty()) << c.name;
            EXPECT_TRUE(events.has(u"sound.beep"_s)) << c.name;
            EXPECT_FALSE(events.has(u"sound.end"_s)) << c.name;
            EXPECT_EQ(newestHistoryText(), history) << c.name << ": nothing recorded";
        }
        advance(10s);
    }
    insertion->terminal = false;
    insertion->followsLast = true;
}

// A correction changes the text only once the field took it: one refused (a terminal whose line
// may have changed) or whose paste did not reach the application logs no change and teaches
// nothing.
TEST_F(DictationControllerTest, ACorrectionNotMadeTeachesNothing)
{
    const struct {
        const char *name;
        bool terminal;
        bool delivers;
    } cases[] = {
        {"refused", true, true},
        {"not pasted", false, false},
    };
    for (const auto &c : cases) {
        dictateText(u"I met Kathy."_s);
        advance(1s);
        insertion->terminal = c.terminal;
        insertion->delivers = c.delivers;
        const LogTail log;
        dictateText(u"No, I meant Katie."_s);
        advance(50ms);
        Tasks::waitForAll();
        EXPECT_FALSE(log.contains(u"[Murmo] Voice correction"_s)) << c.name;
        EXPECT_TRUE(events.matching(u"insert 'No, I meant"_s).isEmpty()) << c.name << ": a correction, not a text";
        EXPECT_TRUE(vocabulary->entries().isEmpty()) << c.name;
        EXPECT_FALSE(learned->topTerms(LearnedTerms::kAll).contains(u"Katie"_s)) << c.name;
        insertion->terminal = false;
        insertion->delivers = true;
        advance(10s);
    }
}

TEST_F(DictationControllerTest, AICommandDeliveries)
{
    const struct {
        const char *name;
        bool hasTextField;
        QString selected;
        std::optional<QString> answer;
        QStringList expected;
        QString history;
        bool untrusted = false; // the field did not answer the read in time
    } cases[] = {
        {"answer into the field", true, {}, u"Forty-two."_s,
         {u"insert 'Forty-two.' after ''"_s, u"pill.hide"_s, u"sound.end"_s}, u"AI: Forty-two."_s},
        {"answer on the card", false, {}, u"Forty-two."_s, {u"card Forty-two."_s, u"sound.end"_s},
         u"AI: Forty-two."_s},
        {"no answer types the instruction", true, {}, std::nullopt,
         {u"insert 'What is six times seven' after ''"_s, u"pill.hide"_s, u"sound.end"_s}, {}},
        {"no answer never pastes over a selection", true, u"a paragraph"_s, std::nullopt,
         {u"copy What is six times seven"_s,
          u"card[%1] %2"_s.arg(DictationController::commandFailedTitle(), DictationController::commandFailedText()),
          u"card.copies What is six times seven"_s, u"sound.beep"_s},
         {}},
        // An unknown field is not taken for no field: the selection found there is replaced.
        {"unknown field with a selection", false, u"a paragraph"_s, u"Forty-two."_s,
         {u"insert 'Forty-two.' after ''"_s, u"pill.hide"_s, u"sound.end"_s}, u"AI: Forty-two."_s, true},
        {"unknown field without a selection", false, {}, u"Forty-two."_s, {u"card Forty-two."_s, u"sound.end"_s},
         u"AI: Forty-two."_s, true},
    };
    for (const auto &c : cases) {
        events.clear();
        context->context.untrusted = c.untrusted;
        context->context.hasTextField = c.hasTextField;
        context->context.selectedText = c.selected;
        rewriter->answer = c.answer;
        const QString before = newestHistoryText();
        const QString path = chunk(u"ai-%1.wav"_s.arg(++chunkNumber));
        transcriber->script(path, {FakeTranscriber::text(u"What is six times seven"_s)});
        recorder->chunks = {path};
        press();
        controller->activateCommandMode();
        settleContext();
        advance(350ms);
        controller->hotkeyReleased();
        waitUntilIdle();

        QStringList seen = events.all();
        seen.removeAll(u"syncStats"_s);
        seen.removeAll(u"menu.rebuild"_s);
        seen.removeAll(u"icon 0"_s);
        const qsizetype start = seen.indexOf(u"runCommand What is six times seven selected=%1"_s.arg(c.selected));
        ASSERT_GE(start, 0) << c.name;
        EXPECT_EQ(seen.mid(start + 1), c.expected) << c.name;
        EXPECT_EQ(newestHistoryText(), c.history.isEmpty() ? before : c.history) << c.name;
        // The words counted are the five spoken, not the answer's.
        if (!c.history.isEmpty())
            EXPECT_EQ(Stats::history().front().words, 5) << c.name;
        EXPECT_FALSE(controller->capturedContext()) << c.name;
    }
}

// One verdict, one sound: the sound of a delivery waits for the application to take the
// text (or not), however late; a text that did not land beeps, never with the end sound.
TEST_F(DictationControllerTest, TheSoundFollowsTheInsertionsVerdict)
{
    const struct {
        const char *name;
        bool delivered;
        bool fellBack; // the rewrite's output was not used
        QString sound;
    } cases[] = {
        {"taken", true, false, u"sound.end"_s},
        {"not taken", false, false, u"sound.beep"_s},
        {"taken after a fallback", true, true, u"sound.beep"_s},
        {"not taken after a fallback: still one beep", false, true, u"sound.beep"_s},
    };
    for (const auto &c : cases) {
        events.clear();
        insertion->holdVerdicts = true;
        rewriter->onRewrite = [&c](const QString &text) { return DictationRewriter::Rewrite{text, !c.fellBack}; };
        dictateText(u"Hello there."_s);
        ASSERT_TRUE(events.has(u"insert 'Hello there.' after '<none>'"_s)) << c.name;
        EXPECT_FALSE(events.has(u"sound.end"_s) || events.has(u"sound.beep"_s)) << c.name << ": before the verdict";
        EXPECT_TRUE(events.has(u"menu.rebuild"_s)) << c.name << ": the delivery went on";
        insertion->giveVerdicts(c.delivered);
        EXPECT_EQ(events.count(u"sound.end"_s) + events.count(u"sound.beep"_s), 1) << c.name;
        EXPECT_TRUE(events.has(c.sound)) << c.name;
    }
    insertion->holdVerdicts = false;
    rewriter->onRewrite = nullptr;

    // A snippet waits the same way.
    ASSERT_TRUE(snippets->add(u"my sign-off"_s, u"Best, Sam"_s));
    insertion->holdVerdicts = true;
    events.clear();
    dictateText(u"My sign-off."_s);
    ASSERT_EQ(events.matching(u"insert 'Best, Sam'"_s).size(), 1) << events.all().join(u" | "_s).toStdString();
    EXPECT_FALSE(events.has(u"sound.end"_s));
    insertion->giveVerdicts(false);
    EXPECT_EQ(events.count(u"sound.beep"_s), 1);
    EXPECT_FALSE(events.has(u"sound.end"_s));
    insertion->holdVerdicts = false;
}

// A text that did not reach the application is shown on the card, sounds on or off, with where
// it waits (the clipboard and the keys that paste it, else the History) and Copy for it; the
// card comes after the pill is hidden, whichever of the two came first. A verdict that comes
// while a newer dictation holds the pill is told by the desktop's notification instead.
TEST_F(DictationControllerTest, ATextNotTypedIsShownOnTheCard)
{
    const struct {
        const char *name;
        bool sounds;
        bool held; // the verdict comes after the delivery went on
        bool clipboardTaken;
        bool history;
        bool pill;
        QString told;
    } cases[] = {
        {"on the clipboard, sounds off", false, false, true, true, true, u"The text is on your clipboard, Ctrl+V pastes it."_s},
        {"on the clipboard, sounds and pill off", false, false, true, true, false, u"The text is on your clipboard, Ctrl+V pastes it."_s},
        {"on the clipboard, told late", false, true, true, true, true, u"The text is on your clipboard, Ctrl+V pastes it."_s},
        {"the clipboard not taken, sounds on", true, false, false, true, true, u"The text is in your History."_s},
        {"the clipboard not taken, no History", false, false, false, false, false, u"Copy puts the text on your clipboard."_s},
    };
    for (const auto &c : cases) {
        Config::shared().setPlaySounds(c.sounds);
        Config::shared().setShowOverlay(c.pill);
        Config::shared().setHistoryEnabled(c.history);
        insertion->delivers = false;
        insertion->holdVerdicts = c.held;
        insertion->clipboardTaken = c.clipboardTaken;
        events.clear();
        dictateText(u"Hello there."_s);
        if (c.held)
            insertion->giveVerdicts(false);
        const QStringList all = events.all();
        const qsizetype card = all.indexOf(u"card[%1] %2"_s.arg(DictationController::notTypedTitle(), c.told));
        EXPECT_GE(card, 0) << c.name << '\n' << all.join(u'\n').toStdString();
        EXPECT_GT(card, all.lastIndexOf(u"pill.hide"_s)) << c.name << ": the card is not hidden by the delivery";
        EXPECT_TRUE(events.has(u"card.copies Hello there."_s)) << c.name;
        EXPECT_EQ(events.has(u"sound.beep"_s), c.sounds) << c.name;
        EXPECT_FALSE(events.has(u"sound.end"_s)) << c.name;
        EXPECT_TRUE(events.matching(u"tell"_s).isEmpty()) << c.name;
    }

    // The application gives up on the paste once the next dictation is recording.
    Config::shared().setShowOverlay(true);
    Config::shared().setHistoryEnabled(true);
    insertion->holdVerdicts = true;
    insertion->clipboardTaken = true;
    dictateText(u"Hello there."_s);
    events.clear();
    press();
    insertion->giveVerdicts(false);
    EXPECT_TRUE(events.has(u"tell %1: The text is on your clipboard, Ctrl+V pastes it."_s.arg(
        DictationController::notTypedTitle())))
        << events.all().join(u'\n').toStdString();
    EXPECT_TRUE(events.matching(u"card["_s).isEmpty()) << "the recording's pill stays";
    controller->chordDetected();
    waitUntilIdle();
    insertion->holdVerdicts = false;
    insertion->delivers = true;
    Config::shared().setPlaySounds(true);
}

// A web page none of whose fields has the focus would take a paste and drop it: where the page is
// so when the dictation begins and still when it is delivered, the text waits on the clipboard
// and the card says so; a page the user clicked into a field of meanwhile takes the paste.
TEST_F(DictationControllerTest, APageWithNoFieldFocusedGetsNoPaste)
{
    ContextReader::Context page = context->context;
    page.hasTextField = false;
    page.documentWithoutField = true;
    ContextReader::Context field = context->context; // a text field
    const struct {
        const char *name;
        std::optional<ContextReader::Context> atTheDelivery;
        bool pasted;
    } cases[] = {
        {"no field focused throughout", std::nullopt, false},
        {"a field clicked into meanwhile", field, true},
    };
    for (const auto &c : cases) {
        context->context = page;
        context->answerLater(c.atTheDelivery);
        events.clear();
        dictateText(u"Hello there."_s);
        EXPECT_EQ(events.count(u"context.read"_s), 2) << c.name << ": asked again before the delivery";
        EXPECT_EQ(events.has(u"insert 'Hello there.' after '<none>'"_s), c.pasted)
            << c.name << '\n' << events.all().join(u'\n').toStdString();
        EXPECT_EQ(events.has(u"copy Hello there."_s), !c.pasted) << c.name;
        EXPECT_EQ(events.has(u"card[%1] The text is on your clipboard, Ctrl+V pastes it."_s.arg(
                      DictationController::notTypedTitle())),
                  !c.pasted)
            << c.name;
        EXPECT_EQ(events.has(u"sound.end"_s), c.pasted) << c.name;
    }
    context->answerLater(std::nullopt);
}

// A dictation is counted before the user sees it pasted, so that nothing ending the program
// then loses it: the record comes before the paste, the pill and the sound, on a worker (it
// flushes the statistics journal), and the menu, whose figures count the dictation, is rebuilt
// after it. Every delivery is recorded once, also a paste the application did not take. The
// record is held (in the statistics' clock) until the test lets it go.
TEST_F(DictationControllerTest, TheStatisticsAreRecordedBeforeThePasteOffTheMainThread)
{
    struct HeldRecord {
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
        bool released = false;
        bool onMainThread = false;
        QStringList eventsThen;
    };
    ASSERT_TRUE(snippets->add(u"my sign-off"_s, u"Best, Sam"_s));
    const struct {
        const char *name;
        QString spoken;
        bool commandMode;
        bool taken; // the application fetched the pasted text
        QString inserted;
        QString recorded;
    } cases[] = {
        {"plain", u"Hello there."_s, false, true, u"insert 'Hello there.'"_s, u"Hello there."_s},
        {"plain, paste not taken", u"Good morning."_s, false, false, u"insert 'Good morning.'"_s, u"Good morning."_s},
        {"snippet", u"My sign-off."_s, false, true, u"insert 'Best, Sam'"_s, u"(snippet) Best, Sam"_s},
        {"AI answer", u"What is six times seven"_s, true, true, u"insert 'Forty-two.'"_s, u"AI: Forty-two."_s},
    };
    rewriter->answer = u"Forty-two."_s;
    for (const auto &c : cases) {
        events.clear();
        insertion->delivers = c.taken;
        const qsizetype entriesBefore = qsizetype(Stats::history().size());
        auto held = std::make_shared<HeldRecord>();
        Stats::setClock([held, this] {
            std::unique_lock lock(held->mutex);
            if (!held->reached) {
                held->reached = true;
                held->onMainThread = Tasks::isMainThread();
                held->eventsThen = events.all();
                held->changed.notify_all();
                // Held on a worker only: the main thread must go on to show the paste.
                if (!held->onMainThread)
                    held->changed.wait(lock, [&held] { return held->released; });
            }
            return QDateTime::currentDateTime();
        });

        const QString path = chunk(u"held-%1.wav"_s.arg(++chunkNumber));
        transcriber->script(path, {FakeTranscriber::text(c.spoken)});
        recorder->chunks = {path};
        press();
        if (c.commandMode) {
            controller->activateCommandMode(); // reads the context anew
            settleContext();
        }
        advance(2s);
        controller->hotkeyReleased();
        ASSERT_TRUE(waitFor([&held] {
            std::lock_guard lock(held->mutex);
            return held->reached;
        })) << c.name;
        {
            std::lock_guard lock(held->mutex);
            EXPECT_FALSE(held->onMainThread) << c.name;
            EXPECT_FALSE(std::any_of(held->eventsThen.cbegin(), held->eventsThen.cend(),
                                     [](const QString &event) { return event.startsWith(u"insert "_s); }))
                << c.name << ": pasted before the record";
            EXPECT_FALSE(held->eventsThen.contains(u"pill.hide"_s)) << c.name;
            EXPECT_FALSE(held->eventsThen.contains(u"sound.end"_s) || held->eventsThen.contains(u"sound.beep"_s)) << c.name;
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(events.has(u"menu.rebuild"_s)) << c.name << ": rebuilt before the record";
        EXPECT_TRUE(events.matching(u"insert "_s).isEmpty()) << c.name << ": pasted before the record";
        {
            std::lock_guard lock(held->mutex);
            held->released = true;
        }
        held->changed.notify_all();
        waitUntilIdle();
        EXPECT_EQ(events.matching(c.inserted).size(), 1) << c.name;
        EXPECT_TRUE(events.has(c.taken ? u"sound.end"_s : u"sound.beep"_s)) << c.name;
        EXPECT_EQ(events.count(u"menu.rebuild"_s), 1) << c.name;
        const auto history = Stats::history();
        EXPECT_EQ(qsizetype(history.size()), entriesBefore + 1) << c.name << ": recorded once";
        EXPECT_EQ(history.empty() ? QString() : history.front().fullText, c.recorded) << c.name;
    }
    Stats::setClock(nullptr);
    insertion->delivers = true;
}

TEST_F(DictationControllerTest, ErrorReportsAreThrottledToOneAMinute)
{
    controller->reportDictationError(u"empty"_s);
    advance(30s);
    controller->reportDictationError(u"empty"_s);
    advance(30s);
    controller->reportDictationError(u"empty"_s); // exactly 60 s: still too early
    advance(1s);
    controller->reportDictationError(u"net"_s);
    Tasks::waitForAll();
    QStringList sent = events.matching(u"event"_s);
    sent.sort(); // each is sent by a task of its own
    EXPECT_EQ(sent, (QStringList{u"event dictation_error reason=empty"_s, u"event dictation_error reason=net"_s}));
}

// Speech the recorder kept that gives no text (nothing made of it, or words the filter took
// for noise) types nothing and says so: the error sound, and a card with the words heard to
// copy. With sounds off the card still tells it.
TEST_F(DictationControllerTest, SpeechThatGivesNoTextIsTold)
{
    const struct {
        const char *name;
        FakeTranscriber::Script result;
        QString heard;
        bool sounds;
    } cases[] = {
        {"no words", FakeTranscriber::text(u"   "_s), QString(), true},
        {"words taken for noise",
         [](const DictationTranscriber::Request &) { return DictationTranscriber::Result{QString(), {}, u"Thank you."_s}; },
         u"Thank you."_s, true},
        {"words taken for noise, sounds off",
         [](const DictationTranscriber::Request &) { return DictationTranscriber::Result{QString(), {}, u"Bye."_s}; },
         u"Bye."_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        Config::shared().setPlaySounds(c.sounds);
        const QString path = chunk(u"empty-%1.wav"_s.arg(++chunkNumber));
        transcriber->script(path, {c.result});
        dictate({path});
        Tasks::waitForAll();
        EXPECT_TRUE(events.has(u"event dictation_error reason=empty"_s));
        EXPECT_TRUE(events.matching(u"insert"_s).isEmpty());
        EXPECT_FALSE(events.has(u"sound.end"_s));
        EXPECT_EQ(events.has(u"sound.beep"_s), c.sounds);
        EXPECT_TRUE(events.has(u"card[%1] %2"_s.arg(DictationController::nothingTypedTitle(),
                                                      DictationController::nothingTypedText(c.heard))))
            << events.all().join(u'\n').toStdString();
        EXPECT_TRUE(events.has(u"card.copies "_s + c.heard));
        advance(61s); // the next one is reported again
    }
    Config::shared().setPlaySounds(true);
    EXPECT_EQ(DictationController::nothingTypedText(u"Bye."_s),
              u"The recogniser heard “Bye.” and took it for noise, so nothing was typed."_s);
}

// Speech the recorder dropped (let go of too soon, too little of it speech) is told by the card
// and the error sound, whether or not the hold had shown; a recording nobody spoke into (a tap
// of the key over a noise floor, a hold in silence) ends as it began.
TEST_F(DictationControllerTest, SpeechTheRecorderDroppedIsTold)
{
    const struct {
        const char *name;
        std::chrono::milliseconds held;
        SpeechDrop dropped;
    } cases[] = {{"a tap with words", 250ms, SpeechDrop::TooShort},
                 {"a shown hold with too little speech", 3500ms, SpeechDrop::TooLittleSpeech},
                 {"a tap over a noise floor", 150ms, SpeechDrop::None},
                 {"a shown hold of silence", 900ms, SpeechDrop::None}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        recorder->dropped = c.dropped;
        press();
        advance(c.held);
        controller->hotkeyReleased();
        waitUntilIdle();
        const bool told = c.dropped != SpeechDrop::None;
        EXPECT_EQ(events.count(u"sound.beep"_s), told ? 1 : 0) << events.all().join(u' ').toStdString();
        const QStringList card = {u"card[%1] %2"_s.arg(DictationController::nothingTypedTitle(),
                                                        DictationController::speechDroppedText(c.dropped)),
                                  u"card.copies "_s};
        EXPECT_EQ(events.matching(u"card"_s), told ? card : QStringList());
        EXPECT_TRUE(events.matching(u"transcribe"_s).isEmpty());
    }
    recorder->dropped = SpeechDrop::None;
}

// "Floating pill while recording" turns off the recording pill, not the report of a failure:
// with it off, every end that types nothing still shows its card (and, with sounds on, the
// error sound), and an AI answer with no field to go to still has its card.
TEST_F(DictationControllerTest, EveryFailureIsShownWhateverThePillSwitchSays)
{
    Config::shared().setShowOverlay(false);
    const auto guard = qScopeGuard([] { Config::shared().setShowOverlay(true); });
    const QString failedFolder = dir.filePath(u"failed_recordings"_s);
    const auto failingChunk = [&](const FakeTranscriber::Script &first, const FakeTranscriber::Script &second) {
        const QString path = chunk(u"fail-%1.wav"_s.arg(++chunkNumber));
        transcriber->script(path, {first, second});
        dictate({path});
    };
    const auto command = [&](bool hasTextField, const QString &selected, std::optional<QString> answer) {
        context->context.hasTextField = hasTextField;
        context->context.selectedText = selected;
        rewriter->answer = std::move(answer);
        const QString path = chunk(u"ai-%1.wav"_s.arg(++chunkNumber));
        transcriber->script(path, {FakeTranscriber::text(u"What is six times seven"_s)});
        recorder->chunks = {path};
        press();
        controller->activateCommandMode();
        settleContext();
        advance(350ms);
        controller->hotkeyReleased();
        waitUntilIdle();
        context->context.hasTextField = true;
        context->context.selectedText.clear();
    };
    const struct {
        const char *name;
        std::function<void()> act;
        QString card;
        bool beeps = true; // with sounds on
    } cases[] = {
        {"the recogniser failed twice",
         [&] {
             failingChunk(FakeTranscriber::failure(Kind::NetworkError), FakeTranscriber::failure(Kind::NetworkError));
         },
         u"card[%1] %2"_s.arg(DictationController::transcriptionFailedTitle(),
                              DictationController::transcriptionFailedText(QString(), failedFolder))},
        {"no key for the recogniser",
         [&] { failingChunk(FakeTranscriber::failure(Kind::NoAPIKey), FakeTranscriber::failure(Kind::NoAPIKey)); },
         u"card[%1] %2"_s.arg(missingSpeechKeyTitle(), missingSpeechKeyText(SpeechKey::Groq))},
        {"words taken for noise",
         [&] {
             failingChunk([](const DictationTranscriber::Request &) {
                 return DictationTranscriber::Result{QString(), {}, u"Thank you."_s};
             }, {});
         },
         u"card[%1] %2"_s.arg(DictationController::nothingTypedTitle(), DictationController::nothingTypedText(u"Thank you."_s))},
        {"no words at all", [&] { failingChunk(FakeTranscriber::text(u" "_s), {}); },
         u"card[%1] %2"_s.arg(DictationController::nothingTypedTitle(), DictationController::nothingTypedText(QString()))},
        {"speech the recorder dropped",
         [&] {
             recorder->dropped = SpeechDrop::TooLittleSpeech;
             dictate({});
             recorder->dropped = SpeechDrop::None;
         },
         u"card[%1] %2"_s.arg(DictationController::nothingTypedTitle(),
                              DictationController::speechDroppedText(SpeechDrop::TooLittleSpeech))},
        {"a key pressed with the hotkey after the start, over speech",
         [&] {
             recorder->heldSpeech = true;
             press();
             advance(holdDelay + 1s);
             controller->chordDetected();
             waitUntilIdle();
             recorder->heldSpeech = false;
         },
         u"card[%1] %2"_s.arg(DictationController::nothingTypedTitle(), DictationController::chordCancelledText())},
        {"no microphone",
         [&] {
             recorder->startError = MicrophoneError::NoMicrophone;
             dictate({});
             recorder->startError = MicrophoneError::None;
         },
         u"card[%1] %2"_s.arg(noMicrophoneTitle(), noMicrophoneText())},
        {"a correction that changes nothing",
         [&] {
             dictateText(u"The sky is blue."_s);
             advance(1s);
             dictateText(u"I meant blue."_s);
         },
         u"card[%1] %2"_s.arg(DictationController::correctionNotAppliedTitle(),
                              DictationController::correctionAlreadyStandsText(u"blue"_s))},
        {"an AI command that failed over a selection", [&] { command(true, u"a paragraph"_s, std::nullopt); },
         u"card[%1] %2"_s.arg(DictationController::commandFailedTitle(), DictationController::commandFailedText())},
        {"an AI answer with no field", [&] { command(false, QString(), u"Forty-two."_s); }, u"card Forty-two."_s,
         false},
    };
    for (bool soundsOn : {false, true}) {
        Config::shared().setPlaySounds(soundsOn);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (soundsOn ? ", sounds on" : ", sounds off"));
            events.clear();
            c.act();
            EXPECT_TRUE(events.has(c.card)) << events.all().join(u'\n').toStdString();
            EXPECT_EQ(events.has(u"sound.beep"_s), soundsOn && c.beeps);
            EXPECT_TRUE(events.matching(u"pill.recording"_s).isEmpty()) << "the pill stays off";
            advance(61s); // apart from the last dictation: no correction, a report again
        }
    }
    Config::shared().setPlaySounds(true);
}

// ---- The spoken correction -------------------------------------------------------------------

TEST_F(DictationControllerTest, SpokenCorrectionReplacesThePreviousInsertion)
{
    dictateText(u"I met Kathy."_s);
    ASSERT_EQ(controller->lastText(), u"I met Kathy."_s);
    advance(1s);
    events.clear();
    const LogTail log;
    dictateText(u"I meant Katie."_s);
    advance(50ms);

    // Only the changed end is selected and pasted over: "hy." of "Kathy." becomes "ie.".
    EXPECT_TRUE(events.has(u"takeBack 'hy.'"_s)) << events.all().join(u'\n').toStdString();
    EXPECT_TRUE(events.has(u"schedule 50ms"_s));
    EXPECT_TRUE(events.has(u"insert 'ie.' after ''"_s)) << events.all().join(u'\n').toStdString();
    EXPECT_EQ(controller->lastText(), u"I met Katie."_s);
    // Recorded on a worker after the paste.
    EXPECT_TRUE(waitFor([this] { return newestHistoryText() == u"(correction) I met Katie."_s; }))
        << newestHistoryText().toStdString();
    ASSERT_EQ(vocabulary->entries().size(), 1);
    EXPECT_EQ(vocabulary->entries().first().word, u"Katie"_s);
    EXPECT_EQ(vocabulary->entries().first().variants, QStringList{u"kathy"_s});
    EXPECT_EQ(vocabulary->entries().first().source, u"learned"_s);
    EXPECT_TRUE(learned->topTerms(LearnedTerms::kAll).contains(u"Katie"_s));
    EXPECT_TRUE(log.contains(u"[Murmo] Voice correction: 'I met Kathy.' → replacing with correction 'Katie'"_s));
    EXPECT_TRUE(log.contains(u"[Murmo] Voice correction learned: 'Katie'"_s));
    EXPECT_TRUE(events.matching(u"rewrite"_s).isEmpty());

    // In command mode too.
    events.clear();
    advance(2s);
    const QString path = chunk(u"cm.wav"_s);
    transcriber->script(path, {FakeTranscriber::text(u"I said Kate."_s)});
    recorder->chunks = {path};
    rewriter->answer = u"An answer"_s;
    press();
    controller->activateCommandMode();
    settleContext();
    advance(350ms);
    controller->hotkeyReleased();
    waitUntilIdle();
    advance(50ms);
    EXPECT_TRUE(events.matching(u"runCommand"_s).isEmpty());
    EXPECT_TRUE(events.has(u"insert 'e.' after ''"_s)) << events.all().join(u'\n').toStdString();
    EXPECT_EQ(controller->lastText(), u"I met Kate."_s);

    // Five seconds after the paste it is an ordinary dictation.
    events.clear();
    advance(5s);
    dictateText(u"I meant Katie."_s);
    EXPECT_TRUE(events.matching(u"takeBack"_s).isEmpty());
    EXPECT_EQ(events.matching(u"insert"_s).size(), 1);
    EXPECT_FALSE(events.has(u"insert 'I met Katie.' after ''"_s));
}

// ---- Chunks transcribed while the recording goes on ---------------------------------------------

// A chunk cut while recording reaches the recogniser before the release; the joined text, its
// order, the pill's progress and each request's context are those of chunks all transcribed
// after the release (the same scripts handed over at the stop).
TEST_F(DictationControllerTest, ChunksCutWhileRecordingAreTranscribedBeforeTheRelease)
{
    const struct {
        const char *name;
        QStringList texts;
        QString inserted;
    } cases[] = {
        {"one chunk", {u"Hello there"_s}, u"insert 'Hello there' after '<none>'"_s},
        {"two chunks joined at the boundary", {u"we should meet on Monday at the"_s, u"at the office"_s},
         u"insert 'We should meet on Monday at the office' after '<none>'"_s},
        {"three chunks, the middle one blank", {u"First part."_s, u"  "_s, u"second part"_s},
         u"insert 'First part. Second part' after '<none>'"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int count = int(c.texts.size());
        // run 0: every chunk at the stop; run 1: all but the last cut while recording.
        QStringList seen[2];
        for (int early = 0; early < 2; ++early) {
            events.clear();
            {
                std::lock_guard lock(transcriber->mutex_);
                transcriber->requests.clear();
            }
            QStringList paths;
            for (int i = 0; i < count; ++i) {
                paths << chunk(u"%1-%2.wav"_s.arg(early).arg(i));
                transcriber->script(paths.last(), {FakeTranscriber::text(c.texts[i])});
            }
            press();
            QCoreApplication::processEvents();
            advance(2s);
            if (early) {
                for (int i = 0; i + 1 < count; ++i) {
                    advance(240s);
                    cutWhileRecording(paths[i]);
                    const QString transcribed = u"transcribe "_s + QFileInfo(paths[i]).fileName();
                    ASSERT_TRUE(waitFor([&] { return events.has(transcribed); })) << "chunk " << i + 1 << " before the release";
                }
                std::lock_guard lock(recorder->mutex_);
                recorder->chunks << paths.last();
            } else {
                std::lock_guard lock(recorder->mutex_);
                recorder->chunks = paths;
            }
            controller->hotkeyReleased();
            waitUntilIdle();

            EXPECT_TRUE(events.has(c.inserted)) << events.all().join(u'\n').toStdString();
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(events.count(u"transcribe "_s + QFileInfo(paths[i]).fileName()), 1) << "chunk " << i + 1;
                EXPECT_FALSE(QFile::exists(paths[i])) << "chunk " << i + 1 << " deleted once transcribed";
            }
            const std::vector<DictationTranscriber::Request> sent = requests();
            ASSERT_EQ(int(sent.size()), count);
            for (const DictationTranscriber::Request &request : sent) {
                seen[early] << u"%1 context=%2 app=%3 ratio=%4"_s.arg(
                    QFileInfo(request.audioPath).fileName().mid(2), request.contextText.value_or(u"<none>"_s),
                    request.appName.value_or(u"<none>"_s)).arg(request.speechRatio);
            }
            for (const QString &event : events.all())
                if (event.startsWith(u"pill."_s) || event.startsWith(u"insert"_s) || event.startsWith(u"sound."_s)
                    || event.startsWith(u"event"_s))
                    seen[early] << event;
        }
        EXPECT_EQ(seen[1], seen[0]);
        if (count == 3) {
            ASSERT_EQ(requests().size(), 3u);
            EXPECT_EQ(requests()[2].contextText, u"First part."_s) << "a blank chunk is not the next chunk's context";
        }
    }
}

// The real recogniser against a fake Groq that answers each upload after 300 ms: the first
// chunk's upload reaches the server before the key is released, the second carries its text
// as context, and both texts are typed in order.
TEST_F(DictationControllerTest, TheFirstChunkReachesTheServerBeforeTheRelease)
{
    const std::string upload = "/openai/v1/audio/transcriptions";
    FakeHttpServer server;
    server.reply("POST", upload, {.body = R"({"text":"the first part"})", .delay = 300ms});
    server.reply("POST", upload, {.body = R"({"text":"and the second."})", .delay = 300ms});
    useGroqAt(server);

    QStringList chunks;
    for (const QString &name : {u"served-1.wav"_s, u"served-2.wav"_s}) {
        chunks << chunkDir.filePath(name);
        ASSERT_TRUE(VoiceIsolation::writeWAV(std::vector<float>(16000, 0.1f), chunks.last()));
    }
    press();
    advance(242s);
    cutWhileRecording(chunks[0]);
    EXPECT_TRUE(waitFor([&] { return server.requests("POST", upload).size() == 1; })) << "before the release";
    {
        std::lock_guard lock(recorder->mutex_);
        recorder->chunks << chunks[1];
    }
    controller->hotkeyReleased();
    waitUntilIdle();

    const auto uploads = server.requests("POST", upload);
    ASSERT_EQ(uploads.size(), 2u);
    const FakeHttpServer::Part *prompt = uploads[1].part("prompt");
    ASSERT_TRUE(prompt);
    EXPECT_NE(prompt->body.find("The first part"), std::string::npos) << prompt->body;
    EXPECT_EQ(events.matching(u"insert"_s).size(), 1);
    EXPECT_TRUE(events.has(u"insert 'The first part And the second' after '<none>'"_s)) << events.all().join(u'\n').toStdString();

    useFakeRecogniser();
}

// The real recogniser against a Groq that answers 200 and then one byte every 8 s (a stalled
// proxy): never quiet long enough to stall, so only the bound on the whole exchange (here the
// tests' short one) ends each try. The dictation ends as on a dead network: one retry, the
// error sound, nothing typed, the audio kept; and the next press dictates.
TEST_F(DictationControllerTest, AReplyThatTricklesInEndsTheDictationAtItsBound)
{
    const std::string upload = "/openai/v1/audio/transcriptions";
    FakeHttpServer server;
    server.reply("POST", upload, {.body = R"({"text":"never whole"})", .trickle = 8s});
    server.reply("POST", upload, {.body = R"({"text":"never whole"})", .trickle = 8s});
    server.reply("POST", upload, {.body = R"({"text":"the next words"})"});
    qputenv("ORVELLA_REQUEST_BOUND_MS", "1500");
    const auto restore = qScopeGuard([] { qunsetenv("ORVELLA_REQUEST_BOUND_MS"); });
    useGroqAt(server);

    QStringList chunks;
    for (const QString &name : {u"trickled.wav"_s, u"next.wav"_s}) {
        chunks << chunkDir.filePath(name);
        ASSERT_TRUE(VoiceIsolation::writeWAV(std::vector<float>(16000, 0.1f), chunks.last()));
    }
    const LogTail log;
    dictate({chunks[0]});
    EXPECT_EQ(server.requests("POST", upload).size(), 2u) << "retried once";
    EXPECT_TRUE(log.contains(u"[Murmo] ERROR: Transcription error: timeout"_s)) << log.text().toStdString();
    EXPECT_TRUE(events.has(u"sound.beep"_s));
    EXPECT_TRUE(events.has(u"card[Transcription failed] "_s
                           + DictationController::transcriptionFailedText(u"The speech service did not answer in time."_s,
                                                                          dir.filePath(u"failed_recordings"_s))))
        << events.all().join(u'\n').toStdString();
    EXPECT_TRUE(events.matching(u"insert"_s).isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath(u"failed_recordings/trickled.wav"_s))) << "the audio is kept";

    events.clear();
    qunsetenv("ORVELLA_REQUEST_BOUND_MS"); // the next exchange takes what it takes
    dictate({chunks[1]});
    EXPECT_TRUE(events.has(u"insert 'The next words' after '<none>'"_s)) << events.all().join(u'\n').toStdString();

    useFakeRecogniser();
}

// A first chunk that fails while recording ends the dictation as it would after the release:
// the retry (when the failure may pass), nothing typed, the failure reported and beeped, and
// every chunk kept in failed_recordings.
TEST_F(DictationControllerTest, AFirstChunkFailingWhileRecordingEndsAsToday)
{
    const struct {
        const char *name;
        std::initializer_list<FakeTranscriber::Script> tries;
        int transcriptions;
        QString reason;
    } cases[] = {
        {"a network error twice", {FakeTranscriber::failure(Kind::NetworkError, u"TransportError:0"_s),
                                   FakeTranscriber::failure(Kind::NetworkError, u"TransportError:0"_s)},
         2, u"TransportError:0"_s},
        // The engine chosen needs xAI's key: that one is named, never Groq's.
        {"no key", {FakeTranscriber::failure(Kind::NoAPIKey, u"TranscriberError:1"_s, SpeechKey::XAI)}, 1,
         u"TranscriberError:1"_s},
    };
    const QDir failed(dir.filePath(u"failed_recordings"_s));
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        const QString first = chunk(u"fail-%1-a.wav"_s.arg(round));
        const QString last = chunk(u"fail-%1-b.wav"_s.arg(round));
        ++round;
        transcriber->script(first, c.tries);
        transcriber->script(last, {FakeTranscriber::text(u"never asked"_s)});
        const LogTail log;
        press();
        advance(242s);
        cutWhileRecording(first);
        ASSERT_TRUE(waitFor([&] { return events.count(u"transcribe "_s + QFileInfo(first).fileName()) == c.transcriptions; }));
        {
            std::lock_guard lock(recorder->mutex_);
            recorder->chunks << last;
        }
        controller->hotkeyReleased();
        waitUntilIdle();

        EXPECT_EQ(events.has(u"sleep 400ms"_s), c.transcriptions == 2);
        EXPECT_EQ(events.count(u"transcribe "_s + QFileInfo(first).fileName()), c.transcriptions);
        EXPECT_FALSE(events.has(u"transcribe "_s + QFileInfo(last).fileName()));
        EXPECT_TRUE(events.matching(u"insert"_s).isEmpty());
        EXPECT_TRUE(events.has(u"event dictation_error reason="_s + c.reason));
        EXPECT_TRUE(events.has(u"sound.beep"_s));
        EXPECT_TRUE(log.contains(u"[Murmo] ERROR: Transcription error: test failure"_s));
        // A missing key is named, with how to add one, in the pill and the log.
        const bool noKey = c.reason == u"TranscriberError:1"_s;
        EXPECT_EQ(events.has(u"card[Speech-to-text key needed] "_s + missingSpeechKeyText(SpeechKey::XAI)), noKey);
        EXPECT_EQ(events.has(u"card.copies "_s + missingSpeechKeyCommand(SpeechKey::XAI)), noKey) << "Copy copies the command alone";
        // Any other failure is shown on the card too, with where its audio is kept.
        EXPECT_EQ(events.has(u"card[Transcription failed] "_s
                             + DictationController::transcriptionFailedText(QString(), failed.path())),
                  !noKey)
            << events.all().join(u'\n').toStdString();
        EXPECT_FALSE(events.has(u"pill.hide"_s));
        EXPECT_EQ(log.contains(u"[Murmo] ERROR: "_s + missingSpeechKeyText(SpeechKey::XAI)), noKey);
        EXPECT_FALSE(log.contains(u"groq_api_key"_s));
        EXPECT_TRUE(failed.exists(QFileInfo(first).fileName()));
        EXPECT_TRUE(failed.exists(QFileInfo(last).fileName()));
        advance(61s); // the next failure is reported again
    }
}

// The context changed after the cut (Space made the hold a command elsewhere): the early
// result is not the one the pipeline would ask for, so the chunk is transcribed again.
TEST_F(DictationControllerTest, AnEarlyResultForAnotherContextIsNotUsed)
{
    const QString first = chunk(u"ctx-a.wav"_s);
    const QString last = chunk(u"ctx-b.wav"_s);
    transcriber->script(first, {FakeTranscriber::text(u"for the editor"_s), FakeTranscriber::text(u"for the mail"_s)});
    transcriber->script(last, {FakeTranscriber::text(u"and the rest"_s)});
    rewriter->answer = u"Done"_s;
    press();
    advance(242s);
    cutWhileRecording(first);
    ASSERT_TRUE(waitFor([&] { return events.has(u"transcribe ctx-a.wav"_s); }));
    context->context.appName = u"Mail"_s;
    controller->activateCommandMode();
    settleContext();
    advance(350ms);
    {
        std::lock_guard lock(recorder->mutex_);
        recorder->chunks << last;
    }
    controller->hotkeyReleased();
    waitUntilIdle();
    const std::vector<DictationTranscriber::Request> sent = requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].appName, u"Editor"_s);
    EXPECT_EQ(sent[1].appName, u"Mail"_s);
    EXPECT_EQ(sent[1].audioPath, first);
    EXPECT_EQ(sent[2].contextText, u"for the mail"_s);
    EXPECT_TRUE(events.has(u"runCommand for the mail and the rest selected="_s)) << events.all().join(u'\n').toStdString();
}

// A dictation cancelled or dropped while an early chunk is being transcribed types nothing,
// keeps what it must, and the late answer goes nowhere (a destroyed controller included).
TEST_F(DictationControllerTest, CancellingDuringAnEarlyChunkTypesNothing)
{
    enum class End { PillCancelAfterRelease, Chord, ControllerDestroyed };
    const struct {
        const char *name;
        End end;
    } cases[] = {{"the pill's cancel after the release", End::PillCancelAfterRelease},
                 {"a chord while recording", End::Chord},
                 {"the controller destroyed while recording", End::ControllerDestroyed}};
    const QDir failed(dir.filePath(u"failed_recordings"_s));
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        const QString first = chunk(u"cancel-%1-a.wav"_s.arg(round));
        const QString last = chunk(u"cancel-%1-b.wav"_s.arg(round));
        ++round;
        std::promise<void> started;
        std::promise<void> serviceAnswers;
        auto answer = serviceAnswers.get_future().share();
        transcriber->script(first, {[&started, answer](const DictationTranscriber::Request &) {
            started.set_value();
            answer.wait();
            return DictationTranscriber::Result{u"Too late"_s, {}};
        }});
        transcriber->script(last, {FakeTranscriber::text(u"never asked"_s)});
        press();
        advance(242s);
        cutWhileRecording(first);
        auto startedFuture = started.get_future();
        ASSERT_TRUE(waitFor([&] { return startedFuture.wait_for(0ms) == std::future_status::ready; }));

        switch (c.end) {
        case End::PillCancelAfterRelease:
            {
                std::lock_guard lock(recorder->mutex_);
                recorder->chunks << last;
            }
            controller->hotkeyReleased();
            ASSERT_TRUE(waitFor([&] { return events.has(u"pill.progress 1/2"_s); }));
            // Most often the run waits for the early chunk by now; either way the outcome
            // is the same.
            for (QElapsedTimer timer; !timer.isValid() || timer.elapsed() < 50;) {
                if (!timer.isValid())
                    timer.start();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            controller->overlayDidCancel();
            EXPECT_FALSE(controller->isProcessing()) << "the hotkey is free at once";
            break;
        case End::Chord:
            controller->chordDetected();
            break;
        case End::ControllerDestroyed:
            controller.reset();
            break;
        }
        serviceAnswers.set_value();
        Tasks::waitForAll();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();

        EXPECT_TRUE(events.matching(u"insert"_s).isEmpty()) << events.all().join(u'\n').toStdString();
        EXPECT_FALSE(events.has(u"transcribe "_s + QFileInfo(last).fileName()));
        EXPECT_FALSE(events.has(u"sound.beep"_s));
        EXPECT_TRUE(events.matching(u"event"_s).isEmpty()) << "a cancel is no error";
        if (c.end == End::PillCancelAfterRelease) {
            // As a cancel that aborts a request after the release: the audio is kept.
            EXPECT_TRUE(failed.exists(QFileInfo(first).fileName()));
            EXPECT_TRUE(failed.exists(QFileInfo(last).fileName()));
        }
        if (c.end == End::Chord)
            EXPECT_TRUE(events.has(u"recorder.cancel"_s));
        if (!controller)
            makeController();
        std::lock_guard lock(recorder->mutex_);
        recorder->chunks.clear();
    }
}

// ---- An environment without services -----------------------------------------------------------

// A controller given only its clock, timers and meeting state has no stores: the program's
// shared ones hold a snippet and a rule it never applies, a correction it makes teaches them
// nothing, and a failed recording's audio is not kept in the data folder.
TEST_F(DictationControllerTest, EmptyServicesAreAbsent)
{
    SnippetStore &sharedSnippets = SnippetStore::shared();
    VocabularyStore &sharedVocabulary = VocabularyStore::shared();
    ASSERT_TRUE(sharedSnippets.add(u"my sign-off"_s, u"Best, Sam"_s));
    ASSERT_TRUE(sharedVocabulary.add(u"Grafana"_s, {u"graphana"_s}, u"manual"_s));
    const auto restore = qScopeGuard([&] {
        for (const Snippet &snippet : sharedSnippets.snippets())
            sharedSnippets.remove(snippet.id);
        sharedVocabulary.replaceAll({});
        sharedSnippets.waitForWrites();
        sharedVocabulary.waitForWrites();
    });
    withoutServices = true;
    makeController();

    const struct {
        const char *name;
        QString said;
        QString inserted;
    } rows[] = {
        {"no snippets", u"My sign-off."_s, u"insert 'My sign-off.' after '<none>'"_s},
        {"no vocabulary", u"Open graphana."_s, u"insert 'Open graphana.' after '<none>'"_s},
    };
    for (const auto &row : rows) {
        events.clear();
        dictateText(row.said);
        EXPECT_TRUE(events.has(row.inserted)) << row.name << "\n" << events.all().join(u'\n').toStdString();
    }

    advance(1s);
    dictateText(u"I met Kathy."_s);
    advance(1s);
    dictateText(u"I meant Katie."_s);
    advance(50ms);
    EXPECT_EQ(controller->lastText(), u"I met Katie."_s) << "the correction itself is made";
    EXPECT_FALSE(sharedVocabulary.sortedWords().contains(u"Katie"_s));
    EXPECT_FALSE(LearnedTerms::shared().topTerms(LearnedTerms::kAll).contains(u"Katie"_s));

    const QString failing = chunk(u"lost.wav"_s);
    transcriber->script(failing, {FakeTranscriber::failure(Kind::NetworkError, u"TransportError:0"_s),
                                  FakeTranscriber::failure(Kind::NetworkError, u"TransportError:0"_s)});
    dictate({failing});
    EXPECT_FALSE(QDir(DataFolder::filePath(u"failed_recordings"_s)).exists(u"lost.wav"_s));
    EXPECT_TRUE(QFile::exists(failing)) << "the audio stays where it was";
}

} // namespace

// The text goes where the user was when the recording stopped: the insertion learns that
// window at the release (or continuous mode's second press), never at a chord.
TEST_F(DictationControllerTest, TheReleaseNamesTheWindowTheTextIsFor)
{
    recorder->chunks = {};
    press();
    controller->chordDetected();
    controller->hotkeyReleased();
    waitUntilIdle();
    EXPECT_EQ(insertion->targetsRemembered, 0);

    press();
    EXPECT_EQ(insertion->targetsRemembered, 0);
    controller->hotkeyReleased();
    EXPECT_EQ(insertion->targetsRemembered, 1) << "before the pipeline starts";
    waitUntilIdle();
}
