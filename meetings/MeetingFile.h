#pragma once

#include "MeetingTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The meeting file: one UTF-8 markdown document per meeting in ~/.murmo/meetings, named
// "meeting_" + start ("yyyy-MM-dd_HH-mm-ss", local time) + ".md", followed by a metadata block
// (an HTML comment) that the library (MeetingLibrary.h) reads back. The file is the only store
// of a meeting.
//
// Metadata values are escaped with backslashes ("\\", "\r", "\n", "\|", "\=") so that no value
// can end its line, add a key or split a speaker-name entry; files written before escaping
// only ever had "\n" (the user's notes), which reads the same.

// The state a meeting's file is written from: the recording controller's fields.
struct MeetingRecord {
    std::vector<TranscriptSegment> segments;          // order of arrival
    QString subject;
    QString userNotes;
    QMap<qint64, QString> speakerNames;               // custom name by speaker id
    QSet<qint64> bookmarks;                           // indices of bookmarked segments
    std::optional<EnhancedMeetingNotes> enhancedNotes;
    MeetingTemplate meetingTemplate = MeetingTemplate::general;
    MeetingMode meetingMode = MeetingMode::meeting;
    std::optional<QDateTime> recordingStart;          // kept after the stop
    std::optional<QDateTime> meetingStartTime;        // cleared by the stop
    double elapsedTime = 0;                           // seconds
};

namespace MeetingFile {

// DataFolder::configDir() + "/meetings".
QString meetingsDirectory();

// Whole seconds as "%d:%02d", minutes not folded into hours: 3725.9 gives "62:05".
QString elapsedString(double seconds);

// "meeting_" + start as "yyyy-MM-dd_HH-mm-ss" in local time + ".md".
QString fileName(const QDateTime &start);

// A file name made of outside text (a meeting's title, for an export) that any folder can
// hold and the save dialog takes as one name: `stem` with "/" made "_", a double quote made
// "'", control characters made spaces, blanks at both ends and leading dots and "~" dropped (no
// hidden file, no home folder), cut at a character boundary (never inside a
// user-perceived character) so that it takes at most NAME_MAX (255) bytes in UTF-8 with
// `extension` (".md") after it. `fallback` (whole name) when nothing of the stem is left.
QString exportFileName(const QString &stem, const QString &fallback, const QString &extension = QStringLiteral(".md"));

// The date in the locale's medium form ("Mar 3, 2025, 2:05 PM" in American English).
QString displayDateTime(const QDateTime &dateTime, const QLocale &locale = QLocale());

// The custom name of the speaker's id, else its label.
QString speakerName(const MeetingRecord &record, const Speaker &speaker);

// The most of the user's own notes a meeting keeps, in UTF-16 units: far more than anyone
// types in a meeting, or pastes of a document. The notes editor takes no more (and says so);
// the file, the notes request and the e-mail carry at most this.
inline constexpr qsizetype maxUserNotesChars = 100'000;

// Cuts `notes` to maxUserNotesChars (never inside a surrogate pair); returns how many UTF-16
// units were left out (0: all kept).
qsizetype cutToKeptNotes(QString &notes);
// The user's notes as the file holds them: trimmed, cut to maxUserNotesChars, and after a cut
// a line that says so (userNotesCutLine).
QString keptUserNotes(const QString &notes);
// "*N more characters of these notes were not kept: a meeting keeps M characters of notes.*"
QString userNotesCutLine(qsizetype dropped);

// The readable document, without metadata block. `now` dates a record that has no start. The
// user's notes are written here only, under "## My Notes" (keptUserNotes), where a reader of
// the document sees them; the metadata block does not repeat them (files of older versions
// have them there as well, as "userNotes: ", which the library still reads).
QString notesMarkdown(const MeetingRecord &record, const QDateTime &now = QDateTime::currentDateTime());

// LF LF "<!-- MURMO_META" LF, one "key: value" line per key, "MURMO_META -->" LF.
QString metadataBlock(const MeetingRecord &record);

// What the document's head and the metadata block take from the transcript lines besides the
// record's own fields: the speakers in order of first appearance, the number of lines, and the
// stamps of the bookmarked ones in transcript order. transcriptFacts() reads them off the
// record's lines; a writer that keeps a growing file keeps them up to date line by line, so
// that the head and the block cost nothing of the meeting's length.
struct TranscriptFacts {
    std::vector<Speaker> speakers;
    qsizetype lines = 0;
    QStringList bookmarkStamps;
};
TranscriptFacts transcriptFacts(const MeetingRecord &record);
// The document down to the transcript's heading ("## Transcript" and the empty line after it),
// and the metadata block, from the record's fields and the facts of its lines.
QString documentHead(const MeetingRecord &record, const TranscriptFacts &facts, const QDateTime &now);
QString metadataBlock(const MeetingRecord &record, const TranscriptFacts &facts);
// One transcript line of the document and the empty line after it; it takes of the record only
// its speaker names and bookmarks.
QString transcriptLine(const MeetingRecord &record, const TranscriptSegment &segment);
// The room kept for the line that tells of `left` lines left out of a file at its size's
// bound, and that line.
inline constexpr qsizetype cutLineRoom = 200;
QString cutLine(qsizetype left);

// The file of `record`, UTF-8: the document and its metadata block, never more than the
// library reads (MeetingLibrary::maxFileBytes). A transcript too long for it keeps its first
// lines, and a line after them says how many were left out (logged too). Nothing when even
// the document without transcript lines would be too long.
std::optional<QByteArray> fileBytes(const MeetingRecord &record, const QDateTime &now = QDateTime::currentDateTime());
// The same file in its three parts, in this order: the document down to the transcript's
// heading, the transcript lines (and the line that tells of lines left out), the metadata
// block. A writer that keeps the file as it grows appends lines when the head is unchanged.
struct FileParts {
    QByteArray head;
    QByteArray lines;
    QByteArray block;
    qsizetype linesLeftOut = 0; // lines the file's size bound left out (cutLine says so)
};
std::optional<FileParts> fileParts(const MeetingRecord &record, const QDateTime &now = QDateTime::currentDateTime());

// Whether `record` is a meeting to keep: a transcript line, or notes the user typed.
bool hasContent(const MeetingRecord &record);

// The plain transcript ("[m:ss] name: text" elements joined by a blank line, after an optional
// "Subject: " element and an empty one).
QString transcriptText(const MeetingRecord &record);

// Metadata value escaping.
QString escapeValue(const QString &value);
QString unescapeValue(const QString &value);

} // namespace MeetingFile

// Writes the file of the current meeting. The first save of a meeting picks its path (a free
// name: "_2", "_3", ... is put before ".md" when another meeting already has the name); every
// later save of the same meeting (same start) writes that path again, also after a failed write.
// Without a directory nothing is written. Not thread-safe: used on the main thread by the
// recording controller.
class MeetingFileWriter final
{
public:
    explicit MeetingFileWriter(QString directory = MeetingFile::meetingsDirectory());

    // Writes the file of a meeting that has just stopped; the start is recordingStart, else
    // meetingStartTime, else now. Nothing happens (false, no log line) without segments or
    // notes (MeetingFile::hasContent).
    // Logs "[Murmo] Meeting transcript saved to <path>" after a successful write, otherwise
    // "[Murmo] ERROR: Meeting transcript not saved to <path>: <reason>" and returns false; the
    // record is left as it is, so the next save writes it again.
    bool saveTranscript(const MeetingRecord &record, const QDateTime &now = QDateTime::currentDateTime());

    // Writes the same meeting's file again from the current state: nothing without content
    // or without a start. Logs "[Murmo] Meeting re-saved with enhanced notes" on success, an
    // error line otherwise. The caller reloads the library afterwards.
    bool resaveWithEnhancedNotes(const MeetingRecord &record);

    // The path the next saveTranscript of `record` writes, chosen now if it was not yet (so
    // that files kept beside the meeting before its first save are named after it); empty
    // without a directory.
    QString plannedPath(const MeetingRecord &record, const QDateTime &now = QDateTime::currentDateTime());

    // The path of the current meeting's file; empty before its first save.
    QString currentPath() const { return path_; }
    QString directory() const { return directory_; }

private:
    // The path chosen for this start; a new meeting gets a free name, a re-save of a meeting
    // this writer has not saved targets the plain name.
    QString pathFor(const QDateTime &start, bool newMeeting);
    bool write(const QString &path, const MeetingRecord &record, QString *reason);

    QString directory_;
    QDateTime pathStart_;
    QString path_;
};
