#include "DictationController.h"

#include "AppLog.h"
#include "BackendClient.h"
#include "ChunkTranscriptJoin.h"
#include "Config.h"
#include "DataFolder.h"
#include "DictationText.h"
#include "HttpClient.h"
#include "LearnedReplacements.h"
#include "LearnedTerms.h"
#include "MainThreadQueue.h"
#include "ScreenTerms.h"
#include "SnippetStore.h"
#include "SpacingAndCasing.h"
#include "SpokenCorrection.h"
#include "Stats.h"
#include "Tasks.h"
#include "VocabularyStore.h"
#include "VoiceCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <thread>

using namespace DictationText;
using namespace Qt::StringLiterals;

namespace {

constexpr auto precedingTextWindow = std::chrono::seconds(120);

void removeFile(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

// Moves `from` to `to`; across file systems (the temporary folder is often a tmpfs) by a copy
// and a removal.
void moveFile(const QString &from, const QString &to)
{
    if (QFile::rename(from, to))
        return;
    if (QFile::copy(from, to))
        QFile::remove(from);
}

QString outputMode()
{
    return Config::shared().outputMode();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// One chunk's transcription, and the chunks transcribed while the recording goes on.

struct DictationController::ChunkAttempt {
    DictationTranscriber::Result result; // the last try's
    bool retried = false;                // the first try failed and was retried
};

DictationController::ChunkAttempt DictationController::transcribeChunk(
    Shared &shared, DictationTranscriber::Request request, int number, const std::atomic<bool> &cancelled,
    const std::function<QString(bool isolated)> &describe)
{
    using Kind = DictationTranscriber::Failure::Kind;
    DictationTranscriber &transcriber = *shared.ports.transcriber;
    const QString chunk = request.audioPath;
    const QString audio = transcriber.isolateVoice(chunk);
    const bool isolated = audio != chunk;
    appLog(describe(isolated));
    request.audioPath = audio;

    ChunkAttempt attempt{transcriber.transcribe(request), false};
    const DictationTranscriber::Failure &failure = attempt.result.failure;
    // A cancelled run, a missing key and a reply that cannot be read are not retried.
    if (!attempt.result.text && !cancelled.load() && failure.kind != Kind::NoAPIKey
        && failure.kind != Kind::InvalidResponse) {
        appLog(u"[Murmo] ERROR: Chunk %1 failed (%2) — retrying once"_s.arg(number).arg(failure.text));
        const bool timedOut = failure.timedOut;
        shared.env.sleep(chunkRetryDelay);
        // The service stayed silent for the whole limit once: the retry waits less for it.
        std::optional<Http::WaitLimitScope> shorterWait;
        if (timedOut)
            shorterWait.emplace(retryAfterTimeoutWaitMs);
        attempt.result = transcriber.transcribe(request);
        attempt.retried = true;
    }
    if (isolated)
        removeFile(audio);
    return attempt;
}

// The chunks a recording cut so far, transcribed one after the other on a task while the
// recording goes on: each chunk's request carries the previous chunk's text, as the
// pipeline's does. A failed chunk ends the work (the pipeline's failure end comes first). The
// pipeline takes the results in order; a chunk not started yet is left to it, and so is every
// chunk after the work was stopped.
class DictationController::EarlyChunks : public std::enable_shared_from_this<EarlyChunks>
{
public:
    struct Chunk {
        QString path;
        int number = 0;
        std::optional<QString> appName; // the captured context's, at the cut
        QStringList contextTerms;
        double secondsSoFar = 0;        // of the recording, at the cut
    };
    struct Outcome {
        DictationTranscriber::Request request; // as sent, with the chunk's own path
        ChunkAttempt attempt;
    };

    // Also the cancel flag of the run that the release starts.
    const std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

    // Main thread.
    void add(const std::shared_ptr<Shared> &shared, Chunk chunk)
    {
        {
            std::lock_guard lock(mutex_);
            if (stopped_)
                return;
            queue_.push_back(std::move(chunk));
            if (std::exchange(active_, true))
                return;
        }
        runTracedTask([self = shared_from_this(), shared] { self->work(*shared); });
    }

    // The result of `path`, once its transcription ended; none when it was not transcribed
    // here (nor will be).
    std::optional<Outcome> take(const QString &path)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return running_ != path; });
        if (auto found = outcomes_.find(path); found != outcomes_.end()) {
            Outcome outcome = std::move(found->second);
            outcomes_.erase(found);
            return outcome;
        }
        std::erase_if(queue_, [&path](const Chunk &chunk) { return chunk.path == path; });
        return std::nullopt;
    }

    // No chunk starts any more; with `wait`, also until the one under way has ended (it never
    // waits for the main thread, so any thread but the main one may wait for it).
    void stop(bool wait)
    {
        std::unique_lock lock(mutex_);
        stopped_ = true;
        queue_.clear();
        if (wait)
            changed_.wait(lock, [this] { return running_.isEmpty(); });
    }

private:
    void work(Shared &shared)
    {
        const Http::CancelScope cancelScope(cancelled);
        for (;;) {
            Chunk chunk;
            DictationTranscriber::Request request;
            {
                std::lock_guard lock(mutex_);
                if (stopped_ || queue_.empty() || cancelled->load()) {
                    active_ = false;
                    return;
                }
                chunk = std::move(queue_.front());
                queue_.pop_front();
                running_ = chunk.path;
                request.contextText = previousText_;
            }
            request.audioPath = chunk.path;
            request.appName = chunk.appName;
            request.contextTerms = chunk.contextTerms;
            request.speechRatio = shared.ports.recorder->speechRatio();
            request.durationSeconds = chunk.secondsSoFar;
            const ChunkAttempt attempt = transcribeChunk(
                shared, request, chunk.number, *cancelled, [&chunk](bool isolated) {
                    return u"[Murmo] Transcribing chunk %1 while recording (%2s so far)%3..."_s.arg(chunk.number)
                        .arg(QString::asprintf("%.1f", chunk.secondsSoFar), isolated ? u" (voice-isolated)"_s : QString());
                });
            {
                std::lock_guard lock(mutex_);
                if (!attempt.result.text) {
                    stopped_ = true;
                    queue_.clear();
                } else if (!trimWhiteSpace(*attempt.result.text).isEmpty()) {
                    previousText_ = *attempt.result.text;
                }
                outcomes_[chunk.path] = Outcome{request, attempt};
                running_.clear();
            }
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> queue_;                // guarded by mutex_, as is all below
    QString running_;                        // the chunk under way
    bool active_ = false;                    // a task works through the queue
    bool stopped_ = false;
    std::optional<QString> previousText_;    // the last chunk text that was not blank
    std::map<QString, Outcome> outcomes_;
};

namespace {

// An early result serves when its request is the one the pipeline would send now. The
// duration is left out: it only picks the thresholds of a clip under 3 s, and a chunk cut
// while recording comes from a recording of minutes.
bool sameRequest(const DictationTranscriber::Request &a, const DictationTranscriber::Request &b)
{
    return a.audioPath == b.audioPath && a.appName == b.appName && a.contextText == b.contextText
        && a.contextTerms == b.contextTerms && a.speechRatio == b.speechRatio;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The dictation's task.

class DictationController::Pipeline
{
public:
    Pipeline(std::shared_ptr<Shared> shared, QPointer<DictationController> owner, std::shared_ptr<Run> run,
             std::shared_ptr<EarlyChunks> early = nullptr)
        : s_(std::move(shared)), owner_(std::move(owner)), run_(std::move(run)), early_(std::move(early))
    {
    }

    void run(const QStringList &chunks, double duration, float speechRatio);

private:
    struct ChunkOutcome {
        bool ok = false;
        DictationTranscriber::Failure failure;
    };

    bool cancelled() const { return run_->cancelled->load(); }

    // Runs `work` with the controller on the main thread and waits for it; `fallback` when
    // the controller is gone or the run was cancelled (the next dictation may own the pill,
    // the clipboard and the keys by now).
    template<typename Result>
    Result onMain(std::function<Result(DictationController &)> work, Result fallback)
    {
        if (cancelled())
            return fallback;
        if (Tasks::isMainThread())
            return owner_ ? work(*owner_) : fallback;
        if (!QCoreApplication::instance())
            return fallback;
        std::promise<Result> promise;
        auto future = promise.get_future();
        // Checked again on the main thread, where the cancel is set.
        MainThreadQueue::shared().post([&promise, &work, &fallback, owner = owner_, cancelled = run_->cancelled] {
            promise.set_value(owner && !cancelled->load() ? work(*owner) : fallback);
        });
        return future.get();
    }

    void onMain(std::function<void(DictationController &)> work)
    {
        onMain<bool>([&work](DictationController &c) { work(c); return true; }, false);
    }

    std::optional<ContextReader::Context> context()
    {
        return onMain<std::optional<ContextReader::Context>>(
            [](DictationController &c) { return c.capturedContext_; }, std::nullopt);
    }

    void clearContext()
    {
        onMain([](DictationController &c) { c.capturedContext_.reset(); });
    }

    void textStages(double duration);

    void endCancelled();
    void endEmpty();
    void endWithFailure(const DictationTranscriber::Failure &failure);
    void idleTail();
    void keepFailedRecording();

    std::shared_ptr<Shared> s_;
    QPointer<DictationController> owner_;
    std::shared_ptr<Run> run_;
    std::shared_ptr<EarlyChunks> early_; // the chunks transcribed while recording; none: no more
    QStringList chunks_;
    QStringList chunkTexts_;
    bool partial_ = false; // audio after the delivered text could not be transcribed
};

void DictationController::Pipeline::run(const QStringList &chunks, double duration, float speechRatio)
{
    chunks_ = chunks;
    {
        std::lock_guard lock(run_->chunksMutex);
        run_->chunks = chunks;
    }
    // A cancel aborts whatever request this run has under way.
    const Http::CancelScope cancelScope(run_->cancelled);
    // However the run ends, no early transcription starts after it.
    const auto stopEarly = qScopeGuard([this] {
        if (early_)
            early_->stop(false);
    });
    std::optional<QString> previousChunkText;
    const int total = int(chunks.size());

    for (int index = 0; index < total; ++index) {
        const int number = index + 1;
        const QString &chunk = chunks[index];
        if (cancelled()) {
            endCancelled();
            return;
        }
        if (total >= 2)
            onMain([number, total](DictationController &c) {
                if (Config::shared().showOverlay())
                    c.ports_.overlay->showChunkProgress(number, total);
            });

        const std::optional<ContextReader::Context> captured = context();
        DictationTranscriber::Request request;
        request.audioPath = chunk;
        if (captured)
            request.appName = captured->appName;
        request.contextText = previousChunkText;
        request.contextTerms = captured ? captured->screenTerms : QStringList();
        request.speechRatio = speechRatio;
        request.durationSeconds = duration;

        std::optional<ChunkAttempt> attempt;
        if (early_) {
            std::optional<EarlyChunks::Outcome> outcome = early_->take(chunk);
            // Cancelled while it waited: as a request the cancel aborted, the chunk is kept.
            if (cancelled()) {
                endCancelled();
                return;
            }
            if (outcome && sameRequest(outcome->request, request)) {
                attempt = std::move(outcome->attempt);
            } else {
                // This chunk and every later one are transcribed here, never two at once.
                early_->stop(true);
                early_.reset();
            }
        }
        if (!attempt)
            attempt = transcribeChunk(*s_, request, number, *run_->cancelled, [&](bool isolated) {
                return u"[Murmo] Transcribing chunk %1/%2 (%3s total)%4..."_s.arg(number).arg(total)
                    .arg(QString::asprintf("%.1f", duration), isolated ? u" (voice-isolated)"_s : QString());
            });
        const DictationTranscriber::Result &result = attempt->result;
        if (!result.text && cancelled()) {
            endCancelled();
            return;
        }
        if (!result.text) {
            if (chunkTexts_.isEmpty()) {
                endWithFailure(result.failure);
                return;
            }
            // What was transcribed is delivered; this chunk and the later ones are kept like
            // the audio of any other failure, and the failure is reported.
            if (attempt->retried)
                appLog(u"[Murmo] ERROR: Chunk %1 failed twice — inserting %2 completed chunk(s)"_s
                           .arg(number).arg(chunkTexts_.size()));
            else
                appLog(u"[Murmo] ERROR: Chunk %1 failed (%2) — inserting %3 completed chunk(s)"_s
                           .arg(number).arg(result.failure.text).arg(chunkTexts_.size()));
            report(*s_, QString(result.failure.reason).replace(u' ', u'_'));
            keepFailedRecording();
            partial_ = true;
            break;
        }

        removeFile(chunk);
        const QString &text = *result.text;
        if (trimWhiteSpace(text).isEmpty())
            continue;
        QString next = text;
        if (!chunkTexts_.isEmpty()) {
            const JoinedChunks joined = joinChunkTranscripts(chunkTexts_.last(), text);
            chunkTexts_.last() = joined.previous;
            next = joined.next;
        }
        if (!trimWhiteSpace(next).isEmpty())
            chunkTexts_ << next;
        previousChunkText = text;
    }

    if (cancelled()) {
        endCancelled();
        return;
    }
    textStages(duration);
}

void DictationController::Pipeline::textStages(double duration)
{
    Ports &ports = s_->ports;
    Environment &env = s_->env;
    const QString raw = chunkTexts_.join(u' ');

    if (!s_->isCommandMode) {
        if (const std::optional<QString> body = env.snippets->expand(raw)) {
            appLog(u"[Murmo] Snippet expansion fired"_s);
            onMain([&](DictationController &c) { c.insertSnippet(*body, duration, partial_); });
            startStatsSync(*s_);
            idleTail();
            return;
        }
    }

    const QString dictated = env.vocabulary->apply(raw);
    appLog(u"[Murmo] Result: '%1'"_s.arg(dictated));
    if (trimWhiteSpace(dictated).isEmpty()) {
        endEmpty();
        return;
    }

    // A spoken correction of the previous insertion, in command mode too.
    const auto lastPasteTime = onMain<std::optional<Clock::time_point>>(
        [](DictationController &c) { return c.lastPasteTime_; }, std::nullopt);
    if (lastPasteTime && now(*s_) - *lastPasteTime < correctionWindow) {
        if (const std::optional<QString> correction = SpokenCorrection::correctionIn(dictated)) {
            const QString lastText = onMain<QString>([](DictationController &c) { return c.lastText_; }, {});
            appLog(u"[Murmo] Voice correction: '%1' → replacing with correction '%2'"_s.arg(lastText, *correction));
            if (characterCount(*correction) >= 3 && correction->front().isUpper()) {
                env.learnedTerms->addTerm(*correction);
                appLog(u"[Murmo] Voice correction learned: '%1'"_s.arg(*correction));
            }
            onMain([&](DictationController &c) { c.applyVoiceCorrection(*correction, duration); });
            idleTail();
            return;
        }
    }

    if (s_->isCommandMode) {
        const auto commandContext = onMain<std::optional<ContextReader::Context>>(
            [this](DictationController &c) {
                auto taken = std::exchange(c.capturedContext_, std::nullopt);
                if (taken)
                    s_->isCommandMode = false;
                return taken;
            },
            std::nullopt);
        if (commandContext) {
            appLog(u"[Murmo] AI Command: '%1'"_s.arg(dictated));
            const std::optional<QString> answer = ports.rewriter->runCommand(dictated, *commandContext);
            if (!answer)
                appLog(u"[Murmo] ERROR: AI Command failed, inserting raw text"_s);
            onMain([&](DictationController &c) {
                c.deliverCommandAnswer(answer, *commandContext, dictated, duration, partial_);
            });
            if (answer)
                startStatsSync(*s_);
            idleTail();
            return;
        }
    }

    const std::optional<ContextReader::Context> captured = context();
    const QString mode = outputMode();
    const bool isTranslating = mode == u"translate"_s || mode == u"transliterate"_s;
    QString text = dictated;
    QStringList actions;
    if (Config::shared().voiceCommands() && !isTranslating) {
        const VoiceCommands::Result commands = VoiceCommands::process(
            dictated, captured ? std::optional<QString>(captured->appBundleId) : std::nullopt);
        text = commands.text;
        actions = commands.actions;
    }

    const bool smartRewrite = Config::shared().smartRewrite();
    static const QRegularExpression latinLetter(u"[a-zA-Z]"_s);
    const std::optional<QString> preceding = onMain<std::optional<QString>>(
        [&captured](DictationController &c) { return c.precedingText(captured); }, std::nullopt);
    const QString precedingOrEmpty = preceding.value_or(QString());
    const QStringList screenTerms = captured ? captured->screenTerms : QStringList();

    // The Latin-letter test guards only the formatting rewrite: a translation or
    // transliteration is wanted precisely for text in another script.
    bool rewriteFellBack = false;
    QString finalText;
    if (captured && (isTranslating || (smartRewrite && text.contains(latinLetter)))) {
        const QString language = mode == u"transliterate"_s ? u"en"_s : Config::shared().language();
        const std::optional<DictationTranscriptionMeta> meta = ports.transcriber->lastMeta();
        ContextReader::Context rewriteContext = *captured;
        rewriteContext.textBeforeCursor = precedingOrEmpty;
        const DictationRewriter::Rewrite rewrite = ports.rewriter->rewrite(text, rewriteContext, language, meta);
        if (!isTranslating)
            learn(*s_, text, rewrite.text, screenTerms, rewrite.rewritten);
        rewriteFellBack = !rewrite.rewritten;
        clearContext();
        finalText = rewrite.rewritten ? rewrite.text : adaptCasing(rewrite.text, precedingOrEmpty);
    } else {
        if (!isTranslating)
            learn(*s_, text, text, screenTerms, false);
        clearContext();
        finalText = adaptCasing(text, precedingOrEmpty);
    }

    ports.transcriber->updateTermFrequency(finalText);

    Delivery delivery{finalText, actions, preceding, dictated, rewriteFellBack, smartRewrite,
                      isTranslating, duration, partial_, run_->cancelled};
    const bool recorded = onMain<bool>([&delivery](DictationController &c) { return c.deliverPlain(delivery); }, false);
    if (recorded)
        startStatsSync(*s_);
    idleTail();
}

// The audio not transcribed yet is kept: a cancel often means the service took too long, and
// the words may still be wanted.
void DictationController::Pipeline::endCancelled()
{
    appLog(u"[Murmo] Discarding result (cancelled)"_s);
    keepFailedRecording();
    idleTail();
}

void DictationController::Pipeline::endEmpty()
{
    report(*s_, u"empty"_s);
    onMain([](DictationController &c) {
        c.ports_.overlay->hide();
        c.ports_.menu->updateIcon(DictationMenu::Idle);
    });
    idleTail();
}

void DictationController::Pipeline::endWithFailure(const DictationTranscriber::Failure &failure)
{
    appLog(u"[Murmo] ERROR: Transcription error: %1"_s.arg(failure.text));
    QString reason = failure.reason;
    report(*s_, reason.replace(u' ', u'_'));
    keepFailedRecording();
    onMain([](DictationController &c) {
        c.ports_.overlay->hide();
        if (Config::shared().playSounds())
            c.ports_.sounds->beep();
    });
    idleTail();
}

void DictationController::Pipeline::keepFailedRecording()
{
    DictationController::keepFailedRecording(*s_, chunks_);
}

// Keeps the chunk files not transcribed yet, and the 10 newest files of the folder.
void DictationController::keepFailedRecording(const Shared &shared, const QStringList &chunks)
{
    const QString folder = shared.env.failedRecordingsFolder;
    QDir().mkpath(folder);
    for (const QString &chunk : chunks) {
        if (!QFileInfo::exists(chunk))
            continue;
        const QString destination = QDir(folder).filePath(QFileInfo(chunk).fileName());
        QFile::remove(destination);
        moveFile(chunk, destination);
    }

    // Chunk names are random, so the name order says nothing of age: the newest are kept.
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                                    QDir::Time); // newest first
    for (qsizetype i = keptFailedRecordings; i < entries.size(); ++i)
        QFile::remove(entries[i].absoluteFilePath());
}

void DictationController::Pipeline::idleTail()
{
    quint64 id = run_->id;
    s_->processingRun.compare_exchange_strong(id, 0);
    // A cancelled run may end while the next dictation records: the icon is left to it.
    MainThreadQueue::shared().post([owner = owner_] {
        if (owner && !owner->isRecording_ && !owner->isProcessing())
            owner->ports_.menu->updateIcon(DictationMenu::Idle);
    });
}

// ---------------------------------------------------------------------------------------------
// The controller: the session and the main-thread ends.

DictationController::DictationController(Ports ports, Environment environment, QObject *parent)
    : QObject(parent)
    , shared_(std::make_shared<Shared>())
    , ports_(shared_->ports)
    , env_(shared_->env)
{
    MainThreadQueue::shared(); // made on the main thread, before any task needs it
    shared_->ports = std::move(ports);
    Environment &env = shared_->env;
    env = std::move(environment);
    if (!env.now)
        env.now = [] { return Clock::now(); };
    if (!env.schedule)
        env.schedule = [this](int delayMs, std::function<void()> work) {
            afterDelay(delayMs, this, std::move(work));
        };
    if (!env.sleep)
        env.sleep = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
    if (!env.meetingActive)
        env.meetingActive = [] { return false; };
    if (!env.sendEvent)
        env.sendEvent = [](const QString &name) { BackendClient::shared().sendEvent(name); };
    if (!env.syncStats)
        env.syncStats = [] { BackendClient::shared().syncStats(); };
    if (!env.englishWords)
        env.englishWords = [] { return ScreenTerms::englishEmbedding(); };
    if (env.failedRecordingsFolder.isEmpty())
        env.failedRecordingsFolder = DataFolder::filePath(u"failed_recordings"_s);
    if (!env.vocabulary)
        env.vocabulary = &VocabularyStore::shared();
    if (!env.snippets)
        env.snippets = &SnippetStore::shared();
    if (!env.learnedTerms)
        env.learnedTerms = &LearnedTerms::shared();
}

DictationController::DictationController(Ports ports, QObject *parent)
    : DictationController(std::move(ports), Environment(), parent)
{
}

DictationController::~DictationController()
{
    dropEarlyChunks();
}

DictationController::Clock::time_point DictationController::now(const Shared &shared)
{
    return shared.env.now();
}

void DictationController::hotkeyPressed()
{
    appLog(u"[Murmo] Hotkey pressed"_s);
    if (env_.meetingActive()) {
        appLog(u"[Murmo] Meeting active — normal dictation blocked"_s);
        return;
    }
    if (isProcessing())
        return;
    if (recorderStopping_ && !isRecording_) {
        // A cancelled dictation's recorder is still stopping: this press records once it
        // has, so that stop cannot end the new recording.
        pendingPress_ = true;
        return;
    }
    shared_->isCommandMode = false;
    if (!Config::shared().continuousMode()) {
        if (!isRecording_)
            startRecording();
    } else if (isRecording_) {
        stopRecording();
    } else {
        startRecording();
    }
}

void DictationController::hotkeyReleased()
{
    appLog(u"[Murmo] Hotkey released"_s);
    if (pendingPress_ && !Config::shared().continuousMode()) {
        pendingPress_ = false; // released before the recorder was free: nothing to record
        return;
    }
    if (env_.meetingActive() || !isRecording_)
        return;
    if (!Config::shared().continuousMode())
        stopRecording();
    else
        confirmHold(recordingGeneration_); // no chord can follow once the key is up
}

void DictationController::startRecording()
{
    isRecording_ = true;
    const quint64 generation = ++recordingGeneration_;
    holdConfirmed_ = false;
    recorderReady_ = false;
    dropEarlyChunks();
    earlyChunkCount_ = 0;
    runTracedTask([shared = shared_] { shared->ports.transcriber->preconnect(); });

    capturedContext_ = ports_.context->read();
    const ContextReader::Context &context = *capturedContext_;
    appLog(u"[Murmo] Context: app=%1 bundle=%2 selected=%3chars existing=%4chars clipboard=%5chars"_s
               .arg(context.appName, context.appBundleId)
               .arg(characterCount(context.selectedText))
               .arg(characterCount(context.existingText))
               .arg(characterCount(context.clipboardText)));

    const bool isReplacing = characterCount(context.selectedText.trimmed()) > 1;
    const bool externalInput = ports_.recorder->isExternalInputDevice();
    recordingIsReplacing_ = isReplacing;
    recordingExternalInput_ = externalInput;
    if (!externalInput)
        recordStartTime_ = now();

    // The first buffer of an earlier, cancelled recording may still be on its way.
    ports_.recorder->setOnReady([self = QPointer(this), externalInput, isReplacing, generation] {
        if (self && self->recordingGeneration_ == generation)
            self->recorderDidBecomeReady(externalInput, isReplacing);
    });
    ports_.recorder->setOnChunk([self = QPointer(this), generation](const QString &path) {
        if (self && self->recordingGeneration_ == generation)
            self->chunkDidFinish(path);
    });
    ports_.recorder->startRecording();
    Tasks::onMain([self = QPointer(this)] {
        if (self)
            self->fillScreenTerms();
    }, true);
    env_.schedule(holdConfirmationMs, [self = QPointer(this), generation] {
        if (self)
            self->confirmHold(generation);
    });
}

// The hold is a dictation, not a shortcut: the tray icon, the pill and (once the first buffer
// is in) the start sound show it.
void DictationController::confirmHold(quint64 generation)
{
    if (!isRecording_ || generation != recordingGeneration_ || holdConfirmed_)
        return;
    holdConfirmed_ = true;
    ports_.menu->updateIcon(DictationMenu::Recording);
    const QString appName = capturedContext_ ? capturedContext_->appName : QString();
    if (Config::shared().showOverlay()) {
        if (recordingExternalInput_ && !recorderReady_)
            ports_.overlay->showWarmingUp(recordingIsReplacing_, appName);
        else
            ports_.overlay->showRecording(recordingIsReplacing_, appName);
    }
    if (recorderReady_ && Config::shared().playSounds())
        ports_.sounds->playStart();
}

void DictationController::recorderDidBecomeReady(bool externalInput, bool isReplacing)
{
    if (!isRecording_ || recorderReady_)
        return;
    recorderReady_ = true;
    if (externalInput)
        recordStartTime_ = now();
    if (!holdConfirmed_)
        return; // confirmHold() shows the rest
    if (externalInput) {
        if (Config::shared().showOverlay())
            ports_.overlay->showRecording(isReplacing, capturedContext_ ? capturedContext_->appName : QString());
    }
    if (Config::shared().playSounds())
        ports_.sounds->playStart();
}

void DictationController::fillScreenTerms()
{
    if (!isRecording_ || !capturedContext_)
        return;
    ContextReader::Context &context = *capturedContext_;
    context.screenTerms = ScreenTerms::extract({context.windowTitle, context.existingText, context.selectedText}, 20);
    if (!context.screenTerms.isEmpty())
        appLog(u"[Murmo] Screen terms: "_s + context.screenTerms.join(u", "_s));
}

void DictationController::activateCommandMode()
{
    if (!isRecording_)
        return;
    confirmHold(recordingGeneration_); // Space makes the hold a command at once
    appLog(u"[Murmo] Switched to AI command mode"_s);
    shared_->isCommandMode = true;
    ports_.overlay->showCommandMode();
    capturedContext_ = ports_.context->read();
    DictationInsertion &insertion = *ports_.insertion;
    const QString primary = insertion.primarySelectionText();
    const std::optional<QString> savedText = insertion.clipboardText();
    DictationInsertion::SavedClipboard saved = insertion.saveClipboard();
    const bool copySent = insertion.postCopyKeys();
    env_.schedule(commandSelectionDelayMs, [self = QPointer(this), savedText, saved, copySent, primary] {
        if (self)
            self->captureCommandSelection(savedText, saved, copySent, primary);
    });
}

void DictationController::captureCommandSelection(const std::optional<QString> &savedText,
                                                  const DictationInsertion::SavedClipboard &saved,
                                                  bool copySent, const QString &primary)
{
    const QString copied = copySent ? ports_.insertion->clipboardText().value_or(QString()) : primary;
    const bool different = copied != savedText.value_or(QString());
    const bool selectedEmpty = !capturedContext_ || capturedContext_->selectedText.isEmpty();
    appLog(u"[Murmo] Command mode clipboard: copied=%1chars different=%2 selectedEmpty=%3"_s
               .arg(characterCount(copied))
               .arg(different ? u"true"_s : u"false"_s, selectedEmpty ? u"true"_s : u"false"_s));
    if (!copied.isEmpty() && different && capturedContext_ && capturedContext_->selectedText.isEmpty()) {
        capturedContext_->selectedText = copied;
        appLog(u"[Murmo] Command mode: captured selection (%1 chars)"_s.arg(characterCount(copied)));
    }
    // The whole clipboard comes back (an image too); an empty one keeps the copied selection.
    if (copySent && saved && !saved->formats().isEmpty())
        ports_.insertion->restoreClipboard(saved);
}

void DictationController::stopRecording()
{
    isRecording_ = false;
    ports_.insertion->rememberTarget(); // the text goes where the user was at the release
    const double duration = recordStartTime_
        ? std::chrono::duration<double>(now() - *recordStartTime_).count()
        : 0.0;
    // A release before the hold was confirmed (a tap) shows nothing: such a recording is too
    // short to keep.
    const bool shown = holdConfirmed_;
    if (shown) {
        ports_.menu->updateIcon(DictationMenu::Processing);
        if (Config::shared().showOverlay())
            ports_.overlay->showProcessing();
    }

    std::shared_ptr<EarlyChunks> early = std::exchange(earlyChunks_, nullptr);
    const std::shared_ptr<Run> run = startRun(*shared_, early ? early->cancelled : nullptr);
    recorderStopping_ = true;
    runTracedTask([shared = shared_, owner = QPointer(this), duration, run, shown, early] {
        const QStringList chunks = shared->ports.recorder->stopRecording();
        MainThreadQueue::shared().post([owner] {
            if (owner)
                owner->recorderDidStop();
        });
        if (chunks.isEmpty()) {
            if (early)
                early->stop(false);
            quint64 id = run->id;
            shared->processingRun.compare_exchange_strong(id, 0);
            if (shown)
                MainThreadQueue::shared().post([owner, cancelled = run->cancelled] {
                    if (!owner || cancelled->load())
                        return;
                    owner->ports_.menu->updateIcon(DictationMenu::Idle);
                    owner->ports_.overlay->hide();
                });
            return;
        }
        const float speechRatio = shared->ports.recorder->speechRatio();
        Pipeline(shared, owner, run, early).run(chunks, duration, speechRatio);
    });
}

// A chunk cut while the recording goes on: its transcription starts now, with what the
// pipeline would send (the context as captured so far); the pipeline checks that at the release.
void DictationController::chunkDidFinish(const QString &path)
{
    if (!isRecording_)
        return; // the stop has it
    if (!earlyChunks_)
        earlyChunks_ = std::make_shared<EarlyChunks>();
    EarlyChunks::Chunk chunk;
    chunk.path = path;
    chunk.number = ++earlyChunkCount_;
    if (capturedContext_) {
        chunk.appName = capturedContext_->appName;
        chunk.contextTerms = capturedContext_->screenTerms;
    }
    if (recordStartTime_)
        chunk.secondsSoFar = std::chrono::duration<double>(now() - *recordStartTime_).count();
    earlyChunks_->add(shared_, std::move(chunk));
}

void DictationController::dropEarlyChunks()
{
    if (const std::shared_ptr<EarlyChunks> early = std::exchange(earlyChunks_, nullptr)) {
        early->cancelled->store(true); // its request aborts; its result goes nowhere
        early->stop(false);
    }
}

void DictationController::recorderDidStop()
{
    recorderStopping_ = false;
    if (!std::exchange(pendingPress_, false))
        return;
    if (!isRecording_ && !isProcessing() && !env_.meetingActive()) {
        shared_->isCommandMode = false;
        startRecording();
    }
}

std::shared_ptr<DictationController::Run> DictationController::startRun(Shared &shared,
                                                                      std::shared_ptr<std::atomic<bool>> cancelled)
{
    auto run = std::make_shared<Run>();
    if (cancelled)
        run->cancelled = std::move(cancelled);
    run->id = ++shared.lastRunId;
    {
        std::lock_guard lock(shared.runMutex);
        shared.currentRun = run;
    }
    shared.processingRun = run->id;
    return run;
}

bool DictationController::isCancelled() const
{
    std::lock_guard lock(shared_->runMutex);
    return shared_->currentRun && shared_->currentRun->cancelled->load();
}

void DictationController::overlayDidCancel()
{
    appLog(u"[Murmo] Cancelled by user"_s);
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(shared_->runMutex);
        run = shared_->currentRun;
    }
    if (run && !run->cancelled->exchange(true)) {
        // The run's requests abort and it unwinds on its own; the hotkey is free now.
        quint64 id = run->id;
        shared_->processingRun.compare_exchange_strong(id, 0);
    }
    ports_.overlay->hide();
    ports_.menu->updateIcon(DictationMenu::Idle);
}

void DictationController::chordDetected()
{
    pendingPress_ = false;
    if (!isRecording_)
        return;
    // Before the hold was confirmed nothing showed the recording; after it, the pill, the tray
    // icon and perhaps the start sound did, so the log says the recording was cancelled.
    appLog(holdConfirmed_ ? u"[Murmo] Chord detected — recording cancelled after its start was shown"_s
                          : u"[Murmo] Chord detected — cancelling recording silently"_s);
    isRecording_ = false;
    shared_->isCommandMode = false;
    if (holdConfirmed_) {
        ports_.overlay->hide();
        ports_.menu->updateIcon(DictationMenu::Idle);
    }
    holdConfirmed_ = false;
    dropEarlyChunks();
    ports_.recorder->cancelRecording();
}

void DictationController::applicationWillTerminate()
{
    pendingPress_ = false;
    if (isRecording_) {
        isRecording_ = false;
        appLog(u"[Murmo] Quitting during a recording — keeping its audio in failed_recordings"_s);
        dropEarlyChunks();
        keepFailedRecording(*shared_, ports_.recorder->stopRecording());
    }
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(shared_->runMutex);
        run = shared_->currentRun;
    }
    if (run && isProcessing() && !run->cancelled->exchange(true)) {
        appLog(u"[Murmo] Quitting during processing — keeping its audio in failed_recordings"_s);
        QStringList chunks;
        {
            std::lock_guard lock(run->chunksMutex);
            chunks = run->chunks;
        }
        keepFailedRecording(*shared_, chunks);
    }
}

void DictationController::processRecording(const QStringList &chunks, double duration, float speechRatio)
{
    Pipeline(shared_, QPointer(this), startRun(*shared_)).run(chunks, duration, speechRatio);
}

std::optional<QString> DictationController::precedingText(const std::optional<ContextReader::Context> &context) const
{
    if (!context)
        return std::nullopt;
    if (context->cursorKnown)
        return context->textBeforeCursor;
    if (lastPasteTime_ && now() - *lastPasteTime_ < precedingTextWindow && !lastText_.isEmpty()
        && context->existingText.endsWith(lastText_))
        return context->existingText;
    return std::nullopt;
}

void DictationController::reportDictationError(const QString &reason)
{
    report(*shared_, reason);
}

void DictationController::report(Shared &shared, const QString &reason)
{
    {
        std::lock_guard lock(shared.reportMutex);
        const auto current = now(shared);
        if (shared.lastErrorReportDate && current - *shared.lastErrorReportDate <= errorReportInterval)
            return;
        shared.lastErrorReportDate = current;
    }
    runTracedTask([send = shared.env.sendEvent, reason] { send(u"dictation_error reason="_s + reason); });
}

void DictationController::startStatsSync(Shared &shared)
{
    runTracedTask([sync = shared.env.syncStats] { sync(); });
}

void DictationController::learnReplacements(const QString &before, const QString &final,
                                            const QStringList &screenTerms, bool rewriteUsed)
{
    learn(*shared_, before, final, screenTerms, rewriteUsed);
}

void DictationController::learn(Shared &shared, const QString &before, const QString &final,
                                const QStringList &screenTerms, bool rewriteUsed)
{
    LearnedReplacements::learnReplacements(before, final, screenTerms, rewriteUsed,
                                           *shared.env.learnedTerms, *shared.env.vocabulary,
                                           shared.env.englishWords());
}

struct DictationController::InsertionVerdict
{
    std::optional<bool> delivered; // the insertion's verdict, once known
    std::optional<bool> beepWhenDelivered; // set at the delivery's sound step
};

std::shared_ptr<DictationController::InsertionVerdict>
DictationController::insertWithVerdict(const QString &text, const std::optional<QString> &preceding)
{
    auto verdict = std::make_shared<InsertionVerdict>();
    ports_.insertion->insertText(text, preceding, [self = QPointer(this), verdict](bool delivered) {
        if (verdict->delivered)
            return; // one verdict
        verdict->delivered = delivered;
        if (self && verdict->beepWhenDelivered)
            self->playVerdictSound(delivered, *verdict->beepWhenDelivered);
    });
    // An empty text is not inserted and gets no verdict.
    return text.isEmpty() ? nullptr : verdict;
}

void DictationController::playAfterVerdict(const std::shared_ptr<InsertionVerdict> &verdict, bool beepWhenDelivered)
{
    if (!verdict) {
        playVerdictSound(true, beepWhenDelivered);
        return;
    }
    verdict->beepWhenDelivered = beepWhenDelivered;
    if (verdict->delivered)
        playVerdictSound(*verdict->delivered, beepWhenDelivered);
}

void DictationController::playVerdictSound(bool delivered, bool beepWhenDelivered)
{
    if (!Config::shared().playSounds())
        return;
    if (!delivered || beepWhenDelivered)
        ports_.sounds->beep();
    else
        ports_.sounds->playEnd();
}

void DictationController::performEditActions(const QStringList &actions)
{
    for (const QString &action : actions) {
        if (action == u"undo"_s)
            ports_.insertion->postUndoKeys();
        else if (action == u"select_all"_s)
            ports_.insertion->postSelectAllKeys();
        else if (action == u"copy_last"_s && !lastText_.isEmpty())
            ports_.insertion->copyToClipboard(lastText_);
    }
}

bool DictationController::deliverPlain(const Delivery &delivery)
{
    // A cancelled dictation does nothing at all, its spoken edit actions included.
    if (delivery.cancelled && delivery.cancelled->load())
        return false;
    performEditActions(delivery.actions);
    std::shared_ptr<InsertionVerdict> verdict;
    if (!trimWhiteSpace(delivery.finalText).isEmpty()) {
        verdict = insertWithVerdict(delivery.finalText, delivery.precedingText);
        lastText_ = delivery.finalText;
        lastRawText_ = delivery.dictatedText;
        lastPasteTime_ = now();
    }
    if (delivery.rewriteFellBack && (delivery.smartRewrite || delivery.isTranslating))
        appLog(u"[Murmo] AI command fell back to raw transcription — user notified via sound"_s);
    Stats::record(delivery.finalText.isEmpty() ? u"(command)"_s : delivery.finalText, delivery.duration);
    ports_.overlay->hide();
    // After a fallback, or audio that could not be transcribed, the beep takes the end sound's
    // place; a text that did not land beeps in any case. Either way one sound.
    playAfterVerdict(verdict, delivery.rewriteFellBack || delivery.partial);
    ports_.menu->rebuildMenu();
    return true;
}

void DictationController::insertSnippet(const QString &body, double duration, bool partial)
{
    const auto verdict = insertWithVerdict(body, precedingText(capturedContext_));
    Stats::record(u"(snippet) "_s + body, duration);
    ports_.overlay->hide();
    playAfterVerdict(verdict, partial);
    ports_.menu->rebuildMenu();
}

void DictationController::deliverCommandAnswer(const std::optional<QString> &answer,
                                               const ContextReader::Context &context,
                                               const QString &dictated, double duration, bool partial)
{
    if (answer) {
        lastText_ = *answer;
        Stats::record(u"AI: "_s + *answer, duration);
        std::shared_ptr<InsertionVerdict> verdict;
        if (context.hasTextField) {
            verdict = insertWithVerdict(*answer, QString());
            ports_.overlay->hide();
        } else if (Config::shared().showOverlay()) {
            ports_.overlay->showResult(*answer);
        } else {
            ports_.overlay->hide();
        }
        playAfterVerdict(verdict, partial);
        ports_.menu->rebuildMenu();
        return;
    }
    if (!trimWhiteSpace(context.selectedText).isEmpty()) {
        // Pasting the instruction would replace the selection it was about: the failure is
        // shown instead and the instruction is kept on the clipboard.
        ports_.insertion->copyToClipboard(dictated);
        if (Config::shared().showOverlay())
            ports_.overlay->showResult(commandFailedText());
        else
            ports_.overlay->hide();
        if (Config::shared().playSounds())
            ports_.sounds->beep();
        return;
    }
    const auto verdict = insertWithVerdict(dictated, QString());
    ports_.overlay->hide();
    playAfterVerdict(verdict, partial);
}

QString DictationController::commandFailedText()
{
    return u"The AI command failed. Your instruction is on the clipboard."_s;
}

void DictationController::applyVoiceCorrection(const QString &correction, double duration)
{
    const SpokenCorrection::Edit edit = SpokenCorrection::applyCorrection(lastText_, correction);
    if (SpokenCorrection::mayLearn(edit, env_.englishWords()))
        env_.vocabulary->add(edit.replacement, {edit.replacedKey}, u"learned"_s);
    appLog(u"[Murmo] Voice correction: '%1' → '%2'"_s.arg(lastText_, edit.newText));
    ports_.insertion->selectLastPastedText(int(characterCount(lastText_)));
    env_.schedule(correctionPasteDelayMs, [self = QPointer(this), newText = edit.newText, duration] {
        if (self)
            self->pasteCorrection(newText, duration);
    });
}

void DictationController::pasteCorrection(const QString &newText, double duration)
{
    const auto verdict = insertWithVerdict(newText, QString());
    lastText_ = newText;
    lastPasteTime_ = now();
    Stats::record(u"(correction) "_s + newText, duration);
    startStatsSync(*shared_);
    ports_.overlay->hide();
    playAfterVerdict(verdict, false);
    ports_.menu->rebuildMenu();
}
