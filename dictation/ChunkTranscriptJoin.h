#pragma once

#include <QString>

// Repairs the boundary between two consecutive chunk transcripts of one recording. Each chunk
// is transcribed by itself, so the recogniser may hear the words around the cut twice, or
// hear the first half of a cut word as a word of its own.
struct JoinedChunks {
    QString previous; // replaces the last chunk text collected so far
    QString next;     // appended when it is not blank
    bool operator==(const JoinedChunks &) const = default;
};

// Drops a repeated run of up to four words from the start of `next` (compared by their keys:
// lower-cased, punctuation trimmed; a run must be longer than 2 characters), or, failing that,
// a cut-word fragment (3 characters or more) ending `previous` that `next`'s longer first word
// begins with. One repair per boundary; words are split at single spaces. Logs the repair.
// Pure apart from the log line; safe from any thread.
JoinedChunks joinChunkTranscripts(const QString &previous, const QString &next);
