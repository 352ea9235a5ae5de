/*
 * Adapts AudioRecorder to the steps' StepRecorder interface and handles the WAV chunks it leaves
 * behind. discard() stops a recorder away from the main thread and deletes its files; join()
 * merges several chunks into one new file.
 */
#include "StepRecorder.h"

#include "AudioRecorder.h"
#include "DataFolder.h"
#include "Tasks.h"
#include "WavFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QUuid>

namespace {

class MicrophoneStepRecorder final : public StepRecorder
{
public:
    explicit MicrophoneStepRecorder(std::shared_ptr<AudioInputDevices> devices)
        : recorder_({.devices = std::move(devices)})
    {
    }
    MicrophoneError start() override { return recorder_.startRecording(); }
    QStringList stop() override { return recorder_.stopRecording(); }
    float currentRMS() const override { return recorder_.currentRMS(); }

private:
    AudioRecorder recorder_;
};

} // namespace

std::shared_ptr<StepRecorder> StepRecorder::makeMicrophone(std::shared_ptr<AudioInputDevices> devices)
{
    return std::make_shared<MicrophoneStepRecorder>(std::move(devices));
}

void StepRecorder::discard(std::shared_ptr<StepRecorder> recorder)
{
    if (!recorder)
        return;
    // The pointer is taken before the shared pointer moves into the continuation. The task borrows
    // the recorder while the continuation owns it, so the last reference is not dropped on a pool
    // thread.
    StepRecorder *raw = recorder.get();
    runTask([raw] { StepAudioFiles::remove(raw->stop()); }, qApp,
            [recorder = std::move(recorder)]() mutable { recorder.reset(); });
}

namespace StepAudioFiles {

void remove(const QStringList &paths)
{
    for (const QString &path : paths)
        QFile::remove(path);
}

QString join(const QStringList &paths)
{
    constexpr int rate = 16000;
    std::vector<float> all;
    for (const QString &path : paths) {
        if (const auto samples = WavFile::readMono(path, rate))
            all.insert(all.end(), samples->begin(), samples->end());
    }
    const QString folder = DataFolder::privateTempDir();
    // Inputs that gave no samples produce no file at all, rather than an empty WAV.
    if (all.empty() || folder.isEmpty())
        return {};
    const QString path = folder + QStringLiteral("/voice-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + QStringLiteral(".wav");
    // writeMonoFloat() returns an empty value on success, hence the inverted-looking test.
    return WavFile::writeMonoFloat(all, path, rate).isEmpty() ? path : QString();
}

} // namespace StepAudioFiles
