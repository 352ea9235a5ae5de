#pragma once

#include "MeetingNotesModelClient.h"

#include <QString>
#include <QStringList>

#include <optional>

// The short summary that a meeting e-mail without notes carries: a few sentences, the key
// takeaways and the action items, written by a language model from the meeting's transcript.
struct TranscriptSummary {
    QString summary;
    QStringList takeaways;
    QStringList actionItems;

    friend bool operator==(const TranscriptSummary &, const TranscriptSummary &) = default;
};

namespace TranscriptSummaries {

// The lines of a meeting text (a saved file's whole text or a plain transcript) that carry what
// was said and noted: the title, date, duration, attendee and template lines, the
// "## Transcript" heading, header lines of older files and the metadata block are left out.
QString transcriptBody(const QString &text);

// Reads "## Summary", "## Key Takeaway(s)" and "## Action Item(s)" sections; never fails.
TranscriptSummary parse(const QString &answer);

// Blocks on the network (run it in a task). Nothing when no service answered, after the log
// line "[Murmo] ERROR: Meeting summary failed: no API keys or both APIs failed".
std::optional<TranscriptSummary> summarize(const QString &transcript, const MeetingNotesModelClient &model = MeetingNotesModelClient());

} // namespace TranscriptSummaries
