/*
 * Forwards the meeting controller's calls to the recorder, the transcriber, the statistics and the
 * sound server, and turns their errors and types into what the ports expect. The microphone
 * remembers the result of its last start or reconnect, so a later question about a loss can tell a
 * missing device from a sound server failure. The clock keeps its timers under one context object,
 * hands out ids for cancelling, and can wait for a condition while posted results still run. Call
 * audio goes from process ids to a capture source, which a small wrapper presents to the
 * controller.
 */
#include "MeetingModeControllerAdapters.h"

#include "AppAudioSource.h"
#include "AppLog.h"
#include "AudioProcessList.h"
#include "AudioRecorder.h"
#include "BackendClient.h"
#include "ProcessTapSource.h"
#include "Stats.h"
#include "SystemAudioCapture.h"
#include "Tasks.h"
#include "Transcriber.h"
#include "TranscriberError.h"
#include "VoiceProfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

SpeakerIdentifier::SegmentFeatures voiceProfileFeatures()
{
    return [](std::span<const float> samples) -> std::optional<SpeakerIdentifier::VoiceMedians> {
        const std::optional<VoiceFeatures> features = VoiceProfile::segmentFeatures(samples);
        // Samples that yield no features come out as nullopt, not as zero medians that would be
        // compared like a real voice.
        if (!features)
            return std::nullopt;
        return SpeakerIdentifier::VoiceMedians{features->pitchMedian, features->centroidMedian};
    };
}

// The recorder's halves that never wait for the sound server on the main thread: the start
// records on the engine that runs, and the engine is readied on a task.
bool RecorderMicrophone::startRecording()
{
    found_ = recorder_.resumeRecording();
    return found_ == MicrophoneError::None;
}

std::optional<std::vector<float>> RecorderMicrophone::drainSamples()
{
    return recorder_.drainSamples();
}

void RecorderMicrophone::stopStreaming()
{
    recorder_.stopStreaming();
}

float RecorderMicrophone::currentRMS() const
{
    return recorder_.currentRMS();
}

double RecorderMicrophone::hwSampleRate() const
{
    return recorder_.hwSampleRate();
}

bool RecorderMicrophone::isHearing() const
{
    return recorder_.isCapturing();
}

InputLoss RecorderMicrophone::loss() const
{
    // Everything but NoMicrophone reads as SoundServer, None included, so the answer means
    // something only once the input is known to be lost.
    return found_ == MicrophoneError::NoMicrophone ? InputLoss::NoMicrophone : InputLoss::SoundServer;
}

void RecorderMicrophone::prepare()
{
    recorder_.prepareToResume();
}

bool RecorderMicrophone::reconnect()
{
    found_ = recorder_.resumeRecording();
    return found_ == MicrophoneError::None;
}

QString SharedChunkTranscriber::transcribe(const QString &path)
{
    // Declared outside the try so that it lives until the function returns and the folder choice
    // covers the whole upload.
    std::optional<Transcriber::CopiesIn> copies;
    if (!copyFolder_.isEmpty())
        copies.emplace(copyFolder_);
    try {
        return Transcriber::shared().transcribe(path, QString(), std::nullopt, QStringList(), 1.0f, 0.0);
    } catch (const std::exception &error) {
        // Callers show what() as the message, so the readable description is made here, while the
        // original error is still at hand.
        throw std::runtime_error(describeError(error).toStdString());
    }
}

bool StatsMeetingStatistics::recordMeeting(const QString &transcript, double durationSecs, qint64 segmentCount)
{
    if (Stats::recordMeeting(transcript, durationSecs, segmentCount))
        return true;
    appLog(u"[Murmo] ERROR: a meeting could not be recorded in %1"_s.arg(Stats::filePath()));
    return false;
}

void StatsMeetingStatistics::syncStats()
{
    // Run as a task, so the caller does not wait for the backend.
    Tasks::run([] { BackendClient::shared().syncStats(); });
}

QtMeetingClock::QtMeetingClock() = default;

QtMeetingClock::~QtMeetingClock() = default;

QDateTime QtMeetingClock::now() const
{
    return QDateTime::currentDateTime();
}

void QtMeetingClock::startTicking(int intervalMs, std::function<void()> tick)
{
    // A second start replaces the running ticker, so two never tick side by side.
    stopTicking();
    ticker_ = new QTimer(&context_);
    ticker_->setTimerType(Qt::PreciseTimer);
    ticker_->setInterval(intervalMs);
    QObject::connect(ticker_, &QTimer::timeout, &context_, std::move(tick));
    ticker_->start();
}

void QtMeetingClock::stopTicking()
{
    if (ticker_) {
        ticker_->stop();
        // Deleted later, because a tick may stop the ticker from inside its own timeout signal.
        ticker_->deleteLater();
        ticker_ = nullptr;
    }
}

quint64 QtMeetingClock::schedule(int delayMs, std::function<void()> work)
{
    // Ids start at 1, which leaves 0 free to mean that nothing is scheduled, as closeReview uses
    // it for wrapUp_ and reviewSave_.
    const quint64 id = nextId_++;
    auto *timer = new QTimer(&context_);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, &context_, [this, id, timer, work = std::move(work)] {
        // The entry goes before the work runs, so the work may schedule again, or cancel its own
        // id, without touching the timer that fired.
        scheduled_.erase(id);
        timer->deleteLater();
        work();
    });
    scheduled_[id] = timer;
    timer->start(delayMs);
    return id;
}

void QtMeetingClock::cancel(quint64 id)
{
    const auto found = scheduled_.find(id);
    // An id that already fired or was cancelled is no longer in the map, so cancelling it again
    // changes nothing.
    if (found == scheduled_.end())
        return;
    if (found->second) {
        found->second->stop();
        found->second->deleteLater();
    }
    scheduled_.erase(found);
}

void QtMeetingClock::runTask(std::function<void()> work)
{
    Tasks::run(std::move(work));
}

void QtMeetingClock::postToMain(std::function<void()> work)
{
    Tasks::onMain(std::move(work), true);
}

// `done` is asked many times, even twice in a row at the end, so it must have no side effects.
// Work handled during the wait may change the caller's state before this returns.
bool QtMeetingClock::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    if (!Tasks::eventLoopUsable()) {
        // The display is gone: posted results only, looked for every 10 ms.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            QCoreApplication::sendPostedEvents();
            // With timeoutMs 25 the looks come at about 0, 10, 20 and 30 ms, so the wait can
            // overrun by about one sleep.
            if (done() || waited.elapsed() >= timeoutMs)
                return done();
            QThread::msleep(10);
        }
    }
    // A local loop, looked at every 20 ms: posted results run in it as they come.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    // Bound to the loop, so it cannot fire once an early quit has ended the wait. With timeoutMs
    // 50 the checks come near 20 and 40 ms and the loop ends near 50; the last done() still counts
    // a result that came at 45.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

namespace {

// An AppAudioSource seen through the controller's port.
class AppAudioSourcePort final : public CallAudioSource
{
public:
    AppAudioSourcePort(std::unique_ptr<AppAudioSource> source, std::optional<QSet<quint32>> processes)
        : source_(std::move(source)), processes_(std::move(processes))
    {
    }
    // nullopt means that the source started; a failure comes back as its description.
    std::optional<QString> start() override
    {
        if (const std::optional<AppAudioError> error = source_->start())
            return error->description();
        return std::nullopt;
    }
    void stop() override { source_->stop(); }
    std::optional<std::vector<float>> drainSamples() override { return source_->drainSamples(); }
    double sampleRate() const override { return source_->sampleRate(); }
    float currentRMS() const override { return source_->currentRMS(); }
    bool isCapturing() const override { return source_->isConnected(); }
    // nullopt stands for the whole output, which is not the same as an empty set of processes.
    std::optional<QSet<quint32>> processSet() const override { return processes_; }

private:
    std::unique_ptr<AppAudioSource> source_;
    std::optional<QSet<quint32>> processes_;
};

} // namespace

QSet<quint32> PulseCallAudioSystem::processes(CallApp app)
{
    const std::vector<std::uint32_t> ids = AudioProcessList::processes(app, QSet<QString>());
    return QSet<quint32>(ids.begin(), ids.end());
}

std::shared_ptr<CallAudioSource> PulseCallAudioSystem::makeApplicationSource(const QSet<quint32> &processes)
{
    std::vector<std::uint32_t> ids(processes.begin(), processes.end());
    // QSet has no fixed order; sorting gives the tap the same list for the same set.
    std::sort(ids.begin(), ids.end());
    auto source = std::make_unique<ProcessTapSource>(ids);
    return std::make_shared<AppAudioSourcePort>(std::move(source), processes);
}

std::shared_ptr<CallAudioSource> PulseCallAudioSystem::makeWholeOutputSource(CallApp app)
{
    return std::make_shared<AppAudioSourcePort>(std::make_unique<SystemAudioCapture>(app), std::nullopt);
}
