#pragma once

// The controller's own: the dictation's task, from the chunks to a delivery or another end.
// Only the controller's sources include this header.

#include "DictationController.h"
#include "DictationEarlyChunks.h"
#include "MainThreadQueue.h"
#include "Tasks.h"

#include <QCoreApplication>

#include <future>

class DictationController::Pipeline
{
public:
    // `contextRead`: the recording's context read, joined before the first chunk (none: the
    // captured context as it is).
    Pipeline(std::shared_ptr<Shared> shared, QPointer<DictationController> owner, std::shared_ptr<Run> run,
             std::shared_ptr<EarlyChunks> early = nullptr, std::shared_ptr<ContextRead> contextRead = nullptr)
        : s_(std::move(shared)), owner_(std::move(owner)), run_(std::move(run)), early_(std::move(early))
        , contextRead_(std::move(contextRead))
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

    // The dictation is done with the captured context. Posted, not waited for: the delivery's
    // hop comes after it.
    void clearContext()
    {
        MainThreadQueue::shared().post([owner = owner_, cancelled = run_->cancelled] {
            if (owner && !cancelled->load())
                owner->capturedContext_.reset();
        });
    }

    void textStages(double duration);
    bool recordAhead(const QString &text, double duration, std::optional<qint64> spokenWords = std::nullopt);

    void endCancelled();
    void endEmpty();
    void endWithFailure(const DictationTranscriber::Failure &failure);
    void idleTail();
    void keepFailedRecording();

    std::shared_ptr<Shared> s_;
    QPointer<DictationController> owner_;
    std::shared_ptr<Run> run_;
    std::shared_ptr<EarlyChunks> early_; // the chunks transcribed while recording; none: no more
    std::shared_ptr<ContextRead> contextRead_;
    // What the run reads of the controller's state, taken once with the first chunk's hop.
    struct Session {
        std::optional<ContextReader::Context> context; // the captured context
        std::optional<Clock::time_point> lastPasteTime;
        QString lastText;
        std::optional<QString> precedingText; // before the cursor, for the leading space and casing
    } session_;
    QStringList chunks_;
    qsizetype transcribed_ = 0; // the chunks transcribed so far, the first of chunks_
    QStringList chunkTexts_;
    QStringList filteredTexts_; // what the recogniser heard and its filter took for noise
    bool partial_ = false; // audio after the delivered text could not be transcribed
};
