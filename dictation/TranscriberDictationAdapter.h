#pragma once

#include "DictationPorts.h"

class Transcriber;

// The dictation's view of the speech-to-text service (Transcriber.h) and of voice isolation
// (VoiceIsolation.h). Every operation blocks and runs on the dictation's task.
//
// A thrown error becomes the port's failure: its kind (the transcriber's own cases; every
// other error is Other, which the pipeline retries once), the text the logs show
// (describeError) and a reason for the backend's error event, "<type>:<code>": the
// transcriber's errors give "TranscriberError:" and their case number (0 networkError,
// 1 noAPIKey, 2 invalidResponse); a transport failure "TransportError:0", an unreadable audio
// file "AudioFileError:0", the on-device recogniser "LocalTranscriberError:0" (no model loaded)
// or "WhisperError:0", anything else "Error:0".
class TranscriberDictationAdapter final : public DictationTranscriber
{
public:
    explicit TranscriberDictationAdapter(Transcriber &transcriber);

    void preconnect() override;
    Result transcribe(const Request &request) override;
    QString isolateVoice(const QString &chunkPath) override;
    std::optional<DictationTranscriptionMeta> lastMeta() override;
    void updateTermFrequency(const QString &text) override;

private:
    Transcriber &transcriber_;
};
