#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A serial background queue: jobs run one at a time, in the order they were added, on one
// dedicated thread of the queue. The stores use it so that their file writes leave the caller's
// thread but can never overtake one another.
//
// A dedicated std::thread (rather than the shared task pool) keeps the hand-over between the
// caller and the writer on std::mutex/std::condition_variable, which ThreadSanitizer can see.
// The thread starts with the first job. Destroying the queue runs the jobs still waiting, then
// joins, so a save made just before the program ends still reaches the disk.
class SerialQueue
{
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();

    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    // Queues `job` and returns at once. Safe from any thread.
    void async(std::function<void()> job);

    // Blocks until every job queued so far has run. Never call it from a job.
    void waitUntilIdle();

    const QString &label() const { return label_; }

private:
    void run();

    const QString label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
