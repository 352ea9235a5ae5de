#pragma once

#include <QStringList>

// What a cloud transcription said about its own certainty, kept for the language-model
// rewrite that follows it.
struct TranscriptionMeta {
    // Groq: mean average log-probability of the kept segments (0 when none was kept).
    // Deepgram: natural logarithm of the transcript's confidence (-2.0 when it had none).
    double avgConfidence = 0.0;
    // Texts of kept segments, or words, that the service marked as uncertain, in order.
    QStringList lowConfidenceRanges;

    friend bool operator==(const TranscriptionMeta &, const TranscriptionMeta &) = default;
};
