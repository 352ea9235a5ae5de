/*
 * Runs the transcription of cut chunks on one background task while recording continues, and hands
 * each result over by chunk path. Adding a chunk queues it and starts the task if none is active;
 * the task drains the queue in order and files an outcome per chunk, which the pipeline then
 * takes. The queue, the running path and the outcomes share one mutex, which is released during
 * the slow transcription itself. The try-and-retry step is a separate function that the pipeline
 * also calls for chunks it transcribes itself.
 */
#include "DictationEarlyChunks.h"

#include "AppLog.h"
#include "DictationText.h"
#include "HttpClient.h"
#include "MainThreadQueue.h"

#include <QFile>

using namespace DictationText;
using namespace Qt::StringLiterals;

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
        // Blocks the calling thread, so neither caller may hold a lock here.
        shared.env.sleep(chunkRetryDelay);
        // The service stayed silent for the whole limit once: the retry waits less for it.
        std::optional<Http::WaitLimitScope> shorterWait;
        // Held in an optional so that the scope outlives this if and covers the retry below.
        if (timedOut)
            shorterWait.emplace(retryAfterTimeoutWaitMs);
        attempt.result = transcriber.transcribe(request);
        attempt.retried = true;
    }
    // Only the isolated copy goes; the chunk's own file is left to the caller, which may still
    // have to keep it after a failure.
    if (isolated)
        QFile::remove(audio);
    return attempt;
}

void DictationController::EarlyChunks::add(const std::shared_ptr<Shared> &shared, Chunk chunk)
{
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return;
        queue_.push_back(std::move(chunk));
        // The exchange returns the old value: the first add sees false and starts a task, while a
        // second one during that task sees true and only queues.
        if (std::exchange(active_, true))
            return;
    }
    runTracedTask([self = shared_from_this(), shared] { self->work(*shared); });
}

std::optional<DictationController::EarlyChunks::Outcome> DictationController::EarlyChunks::take(const QString &path)
{
    std::unique_lock lock(mutex_);
    // Only the chunk under way is waited for; one still queued falls through to the removal below.
    changed_.wait(lock, [&] { return running_ != path; });
    if (auto found = outcomes_.find(path); found != outcomes_.end()) {
        Outcome outcome = std::move(found->second);
        outcomes_.erase(found);
        return outcome;
    }
    // Taken off the queue so that the task does not transcribe a chunk the caller now handles.
    std::erase_if(queue_, [&path](const Chunk &chunk) { return chunk.path == path; });
    return std::nullopt;
}

void DictationController::EarlyChunks::stop(bool wait)
{
    std::unique_lock lock(mutex_);
    stopped_ = true;
    // Outcomes already filed stay and can still be taken.
    queue_.clear();
    if (wait)
        changed_.wait(lock, [this] { return running_.isEmpty(); });
}

void DictationController::EarlyChunks::work(Shared &shared)
{
    const Http::CancelScope cancelScope(cancelled);
    for (;;) {
        Chunk chunk;
        DictationTranscriber::Request request;
        {
            std::lock_guard lock(mutex_);
            if (stopped_ || queue_.empty() || cancelled->load()) {
                // Cleared under the same lock that found the queue empty, so a chunk added just
                // afterwards starts a new task instead of being stranded.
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
                // Later chunks would lack this one's text as context.
                queue_.clear();
            } else if (!trimWhiteSpace(*attempt.result.text).isEmpty()) {
                previousText_ = *attempt.result.text;
            }
            // The request still names the chunk's own path, since transcribeChunk swaps in the
            // isolated file on its own copy.
            outcomes_[chunk.path] = Outcome{request, attempt};
            running_.clear();
        }
        changed_.notify_all();
    }
}

bool DictationController::EarlyChunks::sameRequest(const DictationTranscriber::Request &a, const DictationTranscriber::Request &b)
{
    return a.audioPath == b.audioPath && a.appName == b.appName && a.contextText == b.contextText
        && a.contextTerms == b.contextTerms && a.speechRatio == b.speechRatio;
}
