#pragma once

// The controller's own: one chunk's transcription and the chunks transcribed while the
// recording goes on. Only the controller's sources include this header.

#include "DictationController.h"

#include <condition_variable>
#include <deque>
#include <map>

struct DictationController::ChunkAttempt {
    DictationTranscriber::Result result; // the last try's
    bool retried = false;                // the first try failed and was retried
};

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
    void add(const std::shared_ptr<Shared> &shared, Chunk chunk);

    // The result of `path`, once its transcription ended; none when it was not transcribed
    // here (nor will be).
    std::optional<Outcome> take(const QString &path);

    // No chunk starts any more; with `wait`, also until the one under way has ended (it never
    // waits for the main thread, so any thread but the main one may wait for it).
    void stop(bool wait);

    // An early result serves when its request is the one the pipeline would send now. The
    // duration is left out: it only picks the thresholds of a clip under 3 s, and a chunk cut
    // while recording comes from a recording of minutes.
    static bool sameRequest(const DictationTranscriber::Request &a, const DictationTranscriber::Request &b);

private:
    void work(Shared &shared);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> queue_;                // guarded by mutex_, as is all below
    QString running_;                        // the chunk under way
    bool active_ = false;                    // a task works through the queue
    bool stopped_ = false;
    std::optional<QString> previousText_;    // the last chunk text that was not blank
    std::map<QString, Outcome> outcomes_;
};
