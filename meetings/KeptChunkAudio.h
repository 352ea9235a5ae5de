#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

struct TranscriptSegment;

// The audio of a meeting chunk that was not transcribed (the speech service failed, or the
// program ended first) is kept as a WAV file beside its meeting's file, named after it:
// "meeting_<start>-chunk<index>.wav" ("_2", "_3", ... before ".wav" when taken). The transcript
// holds an ordinary line in the chunk's place that names the file,
// "[Audio not transcribed, kept in <name>]", so every reader (an older one too) shows the gap.
// A later transcription puts the text in that line's place and removes the file; deleting the
// meeting removes its kept files.
namespace KeptChunkAudio {

// What a try at transcribing a meeting's kept audio again came to.
struct Retry {
    int transcribed = 0; // marks that took their text (or went: nothing was said there)
    int stillKept = 0;   // transcriptions that failed again: the mark and the audio stay
};

// "[Audio not transcribed, kept in <fileName>]".
QString lineText(const QString &fileName);

// The file that a transcript line's text names, when the text is exactly a kept-audio line
// naming a plain file name that ends in ".wav"; nothing for any other text.
std::optional<QString> fileNameIn(QStringView text);

// Whether any of `segments` holds transcribed text (a line that is not a kept-audio mark).
bool hasTranscribedText(const std::vector<TranscriptSegment> &segments);

// The kept files named in a meeting's transcript texts, each once, in order.
QStringList fileNamesIn(const QStringList &texts);

// A free name in `directory` for the audio of chunk `index` of the meeting file
// `meetingFileName`: its stem + "-chunk" + index + ".wav", or with "_2", "_3", ... before
// ".wav" when that one exists.
QString freeName(const QString &directory, const QString &meetingFileName, qint64 index);

// Whether `name` is a kept-audio file of the meeting file `meetingFileName` (as freeName makes
// them).
bool belongsTo(const QString &name, const QString &meetingFileName);

// Removes every kept-audio file of the meeting file `meetingFileName` from `directory`;
// whether every one went.
bool removeAllOf(const QString &directory, const QString &meetingFileName);

// A meeting file's text with the transcript line that names `name` changed: the mark replaced
// by `text` (its line breaks made spaces), or the line removed when `text` is empty (nothing
// was said; the metadata's segment count goes down by one). Nothing when no line names it.
std::optional<QString> withTranscribedLine(const QString &meetingText, const QString &name, const QString &text);

} // namespace KeptChunkAudio
