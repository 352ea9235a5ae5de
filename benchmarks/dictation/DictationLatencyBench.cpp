// From the hotkey's release to the paste of a dictation of 10 s to 10 min: the real recorder
// (fed 48 kHz input by hand) writes its chunks, the real controller runs its pipeline on its
// task and hops to the main thread, and the rewrite answers at once. Timing stops when the
// paste is issued (the paste itself: TextInsertionBench). The recorder's deliberate 0.25 s
// wait for buffers still in flight is left out; it is no work and reported apart
// ("tail_wait_ms"). A chunk cut while recording is written on the task pool and announced to
// the controller, which sends it to the recogniser at once; the minutes of speech after the
// cut are modelled by letting that work end before the release.
//
// Two recognisers:
//  - BM_ReleaseToPaste: a transcriber that answers at once with each chunk's own words (the
//    controller's own work). Goal: under 50 ms up to 60 s, under 60 ms at any length (230 s is
//    the longest stretch without a cut; 30 minutes the longest the text stages see).
//  - BM_ReleaseToPasteServed: the real transcriber (preparation, upload, reply parsing, the
//    hallucination filter) over a fake Groq that answers each upload after 300 ms, a
//    realistic service time. The release waits for the last chunk's upload and answer only:
//    the curve is flat when every length costs one service round trip.
// "median_ms" and "worst_ms" beside the mean.
#include "AudioRecorder.h"
#include "Config.h"
#include "DataFolder.h"
#include "DictationController.h"
#include "BackendClient.h"
#include "DictationStores.h"
#include "FakeAudio.h"
#include "FakeDictationPorts.h"
#include "FakeHttpServer.h"
#include "LocalTranscriber.h"
#include "RecorderDictationAdapter.h"
#include "Tasks.h"
#include "Transcriber.h"
#include "TranscriberDictationAdapter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Records when the paste was asked for; nothing reaches the display.
class TimedInsertion final : public DictationInsertion
{
public:
    void insertText(const QString &, const std::optional<QString> &, Verdict verdict) override
    {
        pasted = true;
        if (verdict)
            verdict(Outcome{.delivered = true});
    }
    void copyToClipboard(const QString &) override {}
    void takeBackBeforeCursor(const QString &, std::function<void(bool)> done) override { done(true); }
    bool followsLastInsertion(const QString &) override { return true; }
    bool postUndoKeys() override { return false; }
    bool postSelectAllKeys() override { return false; }
    QString primarySelectionText() override { return {}; }
    std::optional<QString> clipboardText() override { return std::nullopt; }
    SavedClipboard saveClipboard() override { return {}; }
    bool postCopyKeys() override { return false; }
    void restoreClipboard(const SavedClipboard &) override {}
    int clipboardChangeCount() override { return 0; }
    bool pasted = false;
};

QString words(int count);

// Answers at once with the words of the chunk's own audio, 150 a minute (the chunk files hold
// 32-bit float samples at the recorder's rate): the transcript grows with the recording as a
// real one does, a chunk's text with its chunk.
class InstantTranscriber final : public DictationTranscriber
{
public:
    void preconnect() override {}
    Result transcribe(const Request &request) override
    {
        const double seconds = double(QFileInfo(request.audioPath).size()) / (AudioRecorder::sampleRate * sizeof(float));
        return {words(std::max(5, int(seconds * 150 / 60))), {}};
    }
    QString isolateVoice(const QString &chunkPath) override { return chunkPath; }
    std::optional<DictationTranscriptionMeta> lastMeta() override { return std::nullopt; }
    void updateTermFrequency(const QString &) override {}
};

QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << (i % 12 == 11 ? u"sentence."_s : u"word"_s);
    return list.join(u' ');
}

void processEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Chunks a recording of `seconds` is cut into while it goes on (a hard cut every 240 s of the
// voiced signal, 0.75 s carried over).
int cutsOf(int seconds)
{
    int cuts = 0;
    for (double buffered = seconds; buffered >= AudioRecorder::chunkDurationSeconds; buffered -= 239.25)
        ++cuts;
    return cuts;
}

// `before` runs before each release (the service's script); `settleMs` is the time the
// recording goes on after its cuts, for the work they started.
void measure(benchmark::State &state, std::shared_ptr<DictationTranscriber> transcriber,
             const std::function<void(int seconds)> &before, int settleMs)
{
    const int seconds = int(state.range(0));
    QTemporaryDir dir;
    Config::shared().setShowOverlay(true);
    Config::shared().setPlaySounds(false);
    Config::shared().setSmartRewrite(true);

    auto devices = std::make_shared<FakeDevices>();
    devices->defaultDevice = u"mic"_s;
    devices->devices[u"mic"_s] = {u"Microphone"_s, false, {48000, 1}};
    std::atomic<qint64> clockOffsetMs = 0;
    AudioRecorder::Environment recorderEnv;
    recorderEnv.devices = devices;
    recorderEnv.now = [&clockOffsetMs] {
        return AudioRecorder::Clock::now() + std::chrono::milliseconds(clockOffsetMs.load());
    };
    recorderEnv.sleep = [](std::chrono::milliseconds) {};
    AudioRecorder recorder(recorderEnv);
    recorder.prepareEngine();

    EventLog events;
    auto context = std::make_shared<FakeContextSource>(events);
    context->context.appName = u"Editor"_s;
    context->context.hasTextField = true;
    auto insertion = std::make_shared<TimedInsertion>();
    DictationStores stores(dir.path(), {u"word"_s, u"sentence"_s});
    DictationController controller({std::make_shared<RecorderDictationAdapter>(recorder), transcriber,
                                    std::make_shared<FakeRewriter>(events), context, insertion,
                                    std::make_shared<FakeOverlay>(events), std::make_shared<FakeSounds>(events),
                                    std::make_shared<FakeMenu>(events)},
                                   stores.environment());

    // A voiced 48 kHz signal, in the engine's blocks.
    const std::size_t block = AudioRecorder::tapBufferFrames;
    std::vector<float> signal(block);
    for (std::size_t i = 0; i < block; ++i)
        signal[i] = 0.2f * float(std::sin(2 * M_PI * 220.0 * double(i) / 48000.0));

    std::vector<double> times; // ms
    for (auto _ : state) {
        before(seconds);
        clockOffsetMs = 0;
        controller.hotkeyPressed();
        QCoreApplication::processEvents();
        FakeEngine &engine = devices->lastEngine();
        for (std::size_t i = 0; i < std::size_t(seconds) * 48000 / block; ++i)
            engine.feed(signal);
        Tasks::waitForAll(); // the chunk writes
        clockOffsetMs = seconds * 1000;
        // The speech after the last cut: the controller hears of the cuts and their work runs.
        processEventsFor(cutsOf(seconds) * settleMs);
        Tasks::waitForAll();
        insertion->pasted = false;

        QElapsedTimer timer;
        timer.start();
        controller.hotkeyReleased();
        while (!insertion->pasted && timer.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!insertion->pasted) {
            state.SkipWithError("no paste");
            break;
        }
        while (controller.isProcessing())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        Tasks::waitForAll();
        QCoreApplication::processEvents();
    }
    state.counters["tail_wait_ms"] = 250; // AudioRecorder's stop delay, left out above
    state.counters["chunks"] = cutsOf(seconds) + 1;
    // A file write on a busy disk now and then takes tens of milliseconds: the median shows
    // the work, the worst the stalls.
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["worst_ms"] = times.back();
    }
    Tasks::waitForAll();
    stores.waitForWrites();
}

void BM_ReleaseToPaste(benchmark::State &state)
{
    measure(state, std::make_shared<InstantTranscriber>(), [](int) {}, 100);
}

constexpr auto serviceDelay = std::chrono::milliseconds(300);

void BM_ReleaseToPasteServed(benchmark::State &state)
{
    const std::string upload = "/openai/v1/audio/transcriptions";
    FakeHttpServer server;
    qputenv("ORVELLA_GROQ_URL", QByteArray::fromStdString(server.origin()));
    qputenv("GROQ_API_KEY", "bench");
    Config::shared().setOfflineMode(false);
    Config::shared().setSttEngine(u"stt80"_s);
    QTemporaryDir dir;
    Transcriber service(Transcriber::Params{
        .termFrequencyPath = dir.filePath(u"term_frequency.json"_s),
        .local = std::make_shared<LocalTranscriber>(LocalTranscriber::Options{.modelFolder = dir.filePath(u"models"_s)}),
        .isModelDownloaded = [] { return false; },
        .backend = std::make_shared<BackendClient>(BackendClient::Params{.origin = {}}),
        .loadKeychain = [](const QString &) { return std::optional<QString>(); }});
    // Each chunk's transcript, 150 words a minute of its audio, after the service's delay.
    const auto script = [&server, &upload](int seconds) {
        server.reset();
        const int cuts = cutsOf(seconds);
        for (int chunk = 0; chunk <= cuts; ++chunk) {
            const double chunkSeconds = chunk < cuts ? 240 : std::max(1.0, seconds - 239.25 * cuts);
            const QString text = words(std::max(5, int(chunkSeconds * 150 / 60)));
            const QByteArray body = QJsonDocument(QJsonObject{{u"text"_s, text}}).toJson(QJsonDocument::Compact);
            server.reply("POST", upload, {.body = body.toStdString(), .delay = serviceDelay});
        }
    };
    measure(state, std::make_shared<TranscriberDictationAdapter>(service), script, int(serviceDelay.count()) + 1000);
    Tasks::waitForAll();
    qunsetenv("GROQ_API_KEY");
    qunsetenv("ORVELLA_GROQ_URL");
}

} // namespace

BENCHMARK(BM_ReleaseToPaste)->Arg(10)->Arg(60)->Arg(230)->Arg(300)->Arg(600)->Arg(1800)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReleaseToPasteServed)->Arg(10)->Arg(60)->Arg(230)->Arg(300)->Arg(600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + u"/.config"_s).toUtf8());
    qputenv("XDG_STATE_HOME", (home.path() + u"/.local/state"_s).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chunk files go to the private folder in $XDG_RUNTIME_DIR, a memory file system on a
    // desktop; without one (a bare shell) they would go to /tmp on the disk, where a busy
    // machine's write-back throttles them. ORVELLA_BENCH_DISK=1 measures that case.
    std::optional<QTemporaryDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && !qEnvironmentVariableIsSet("ORVELLA_BENCH_DISK")
        && QFileInfo(u"/dev/shm"_s).isWritable()) {
        runtime.emplace(u"/dev/shm/orvella-bench-XXXXXX"_s);
        qputenv("XDG_RUNTIME_DIR", runtime->path().toUtf8());
    }
    QApplication app(argc, argv);
    DataFolder::ensureDataFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
