#pragma once

#include "MeetingTypes.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

// The pure pieces of meeting chunking: when a stream's audio is cut into a chunk, how a chunk's
// transcript is cleaned and judged, and when a microphone line is the call heard through the
// loudspeakers. Everything here is a plain value or function; the recording controller
// (MeetingModeController.h) drives them on the main thread.

// Where the microphone stream is cut, by recording mode.
struct MicChunkTiming {
    double minInterval = 0;    // seconds; no cut before this much time since the last cut
    double silenceNeeded = 0;  // seconds of silence that cut once minInterval has passed
    double maxInterval = 0;    // seconds; a cut at the latest after this much time

    // meeting: 2.0 / 0.8 / 10.0 s; transcription: 0.5 / 0.2 / 2.0 s.
    static MicChunkTiming forMode(MeetingMode mode);
};

// A level strictly below this is silence (both streams, both modes). 0.005 itself is not.
inline constexpr float kChunkSilenceLevel = 0.005f;
// A call-audio chunk quieter than this (RMS of its 16000 Hz samples) is dropped unheard.
inline constexpr float kMinAppChunkRMS = 0.003f;
// The rate of every chunk file.
inline constexpr double kChunkSampleRate = 16000;

// The microphone's cut rule. The state is the time of the last cut and the start of the
// current silence run; checked 30 times a second.
struct MicChunkRule {
    struct Cut {
        QString reason;       // "silence" or "max interval"
        double elapsed = 0;   // seconds since the previous cut
        QDateTime chunkStart; // the previous cut: where the chunk begins
    };

    std::optional<QDateTime> lastChunkTime;
    std::optional<QDateTime> silenceStartTime;

    // A cut when one is due at `now` with the input `level`; the state moves on accordingly.
    std::optional<Cut> check(const QDateTime &now, float level, const MicChunkTiming &timing);
};

// The cut rule of a streamed source (the call audio: 2.0 s, 0.8 s, 10.0 s, 0.005): the
// microphone's rule, armed by its first check instead of by the meeting's start.
struct ChunkTrigger {
    MicChunkTiming timing{2.0, 0.8, 10.0};
    std::optional<QDateTime> lastCut;
    std::optional<QDateTime> silenceStart;

    // Whether to cut at `now` with `level`. The first call only arms the trigger.
    bool shouldCut(const QDateTime &now, float level);
    // Starts afresh: the last cut is `now`, no silence run.
    void rearm(const QDateTime &now);
};

namespace MeetingChunking {

// The time from `from` to `to` in seconds, to the millisecond.
double secondsBetween(const QDateTime &from, const QDateTime &to);

// Removes spoken fillers ("uh", "um", "ah", "hmm" as words of their own, ", you know,",
// ", like,") and collapses the spaces they leave: "Um, so uh the plan is ready" gives
// "so the plan is ready".
QString removeFillerPhrases(const QString &text);

// The 52 transcripts that a recogniser makes up from silence or noise.
const QSet<QString> &hallucinationPhrases();

// True for an empty or very short text (fewer than 3 user-perceived characters once punctuation
// is trimmed) and for the known made-up phrases ("Thank you.", "thanks for watching", "ok", "...").
bool isHallucination(const QString &text);

// The text's words, lower-cased, in order with repeats (split at anything that is not a
// letter or a digit).
QStringList wordTokens(const QString &text);

// Whether at least 60 % of the words of `text` (repeats counted) occur in one of `others`.
// A text of fewer than 3 words never repeats anything.
bool isRepeatOfRecent(const QString &text, const QStringList &others);

// √(Σx² ÷ n) of the samples, 0 for none.
float rms(std::span<const float> samples);

// The speakers given without analysis: the microphone when a call application is wanted
// ("You") or in transcription mode ("Speaker 1", blue), and the call audio in transcription
// mode ("Speaker 1", violet, id 1).
Speaker youSpeaker();
Speaker transcriptionMicSpeaker();
Speaker transcriptionCallSpeaker();

// Locale-independent "%.1f" for log lines ("10.0").
QString oneDecimal(double value);

} // namespace MeetingChunking
