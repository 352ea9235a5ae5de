/*
 * Forwards the dictation's recorder calls to an AudioRecorder held by reference, which must
 * outlive this adapter. Callbacks are moved on to the recorder, so none is kept here. Whether the
 * input device is external is asked of the class, not of this one recorder.
 */
#include "RecorderDictationAdapter.h"

#include "AudioRecorder.h"

MicrophoneError RecorderDictationAdapter::startRecording() { return recorder_.startRecording(); }
QStringList RecorderDictationAdapter::stopRecording() { return recorder_.stopRecording(); }
bool RecorderDictationAdapter::cancelRecording() { return recorder_.cancelRecording(); }
void RecorderDictationAdapter::markOwnSound() { recorder_.markOwnSound(); }
float RecorderDictationAdapter::speechRatio() { return recorder_.speechRatio(); }
SpeechDrop RecorderDictationAdapter::lastStopDroppedSpeech() { return recorder_.lastStopDroppedSpeech(); }
bool RecorderDictationAdapter::isExternalInputDevice() { return AudioRecorder::isExternalInputDevice(); }
void RecorderDictationAdapter::setOnReady(std::function<void()> callback)
{
    recorder_.setOnReady(std::move(callback));
}
void RecorderDictationAdapter::setOnChunk(std::function<void(const QString &)> callback)
{
    recorder_.setOnChunk(std::move(callback));
}
