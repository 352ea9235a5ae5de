#pragma once

#include "DictationPorts.h"

class AudioRecorder;

// The dictation's view of the delegate's microphone recorder (shared with meeting mode, which
// is why the delegate, not this adapter, owns it).
class RecorderDictationAdapter final : public DictationRecorder
{
public:
    explicit RecorderDictationAdapter(AudioRecorder &recorder) : recorder_(recorder) {}

    MicrophoneError startRecording() override;
    QStringList stopRecording() override;
    bool cancelRecording() override;
    void markOwnSound() override;
    float speechRatio() override;
    SpeechDrop lastStopDroppedSpeech() override;
    bool isExternalInputDevice() override;
    void setOnReady(std::function<void()> callback) override;
    void setOnChunk(std::function<void(const QString &path)> callback) override;

private:
    AudioRecorder &recorder_;
};
