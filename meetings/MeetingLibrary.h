#pragma once

#include "MeetingTypes.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>
#include <tuple>
#include <vector>

// The library of saved meetings: reads the meeting files of a folder (MeetingFile.h) back into
// PastMeeting values, newest first, and searches and deletes them. A load handed the previous
// list reads again only the files that changed since (by inode, size and times; a file changed
// within two seconds of being listed is read again), so the reload after every write costs
// little more than a listing of the folder. Only regular files of at most maxFileBytes
// are read, and a link only when it points to such a file in the same folder: a FIFO, a device
// or a link elsewhere is never opened. Every parser here is linear in the text. Failures
// (missing folder, unreadable, oversized or non-UTF-8 files, failed deletion) are silent, as
// the list shows what the folder holds.

// The values of a file's metadata block; a field keeps its default when its line is missing
// or does not parse.
struct MeetingMetadata {
    QString subject;
    QString duration;
    qint64 segments = 0;
    qint64 speakers = 0;
    QString meetingTemplate = QStringLiteral("general");
    QString mode = QStringLiteral("meeting");
    QMap<QString, QString> speakerNames; // custom name by speaker label
    QSet<QString> bookmarks;             // stamps
    QString userNotes;
};

struct LegacyHeader {
    QString duration;
    qint64 segments = 0;
    qint64 speakers = 0;
};

namespace MeetingLibrary {

// A meeting file larger than this is not read (an hour of meeting is about 65 kB).
inline constexpr qint64 maxFileBytes = 8 * 1024 * 1024;

// Every ".md" and ".txt" file directly in `directory`, newest first (files whose name carries
// no date come last, in listing order). Empty when the folder is missing or cannot be listed.
// `previous` is the list that the last load of this folder returned (the published list, to
// be replaced by the result, never edited in place): a meeting whose file has not changed
// since is moved from it instead of read again. Meetings that the last load did not return
// (another folder's, an older load's, one whose content was replaced) are not used. Safe to
// call from any thread; reads on the task pool as well as on the calling thread.
std::vector<PastMeeting> loadPastMeetings(const QString &directory, std::vector<PastMeeting> previous = {});

// What the lists show of every ".md" and ".txt" file directly in `directory`, newest first as
// loadPastMeetings orders them: each meeting without its text and transcript lines (content,
// segments, user notes, speaker names and bookmarks empty; enhancedNotes, when the file has
// notes, holding only their title), all other fields as the full reader fills them. The
// values come from a derived index file beside the meetings (indexFileName), rebuilt in a task
// whenever a file is new, changed (by inode, size and times, as loadPastMeetings tells) or
// gone; a file the index does not hold as it is now is read. A missing, corrupt or foreign
// index only costs the reading of every file. Safe to call from any thread.
std::vector<PastMeeting> listPastMeetings(const QString &directory);

// The derived index of listPastMeetings, in the meetings folder (a name the listing skips).
inline constexpr QLatin1StringView indexFileName{".meetings-index"};

// The whole meeting of the file `id` in `directory`, read as loadPastMeetings reads it;
// without its transcript lines when `withSegments` is false (a search needs only the text).
// Nothing when the file is gone, unreadable or refused. Safe to call from any thread.
std::optional<PastMeeting> loadPastMeeting(const QString &directory, const QString &id, bool withSegments = true);

// loadPastMeeting for each of `ids`, in that order, read on several threads; a file that is
// gone or refused is left out.
std::vector<PastMeeting> loadPastMeetings(const QString &directory, const QStringList &ids, bool withSegments);

// A listed meeting (listPastMeetings) of a full one: what the lists show.
PastMeeting listEntryOf(const PastMeeting &meeting);

// One meeting from its file name and whole text (markdown when the name ends with ".md").
PastMeeting readPastMeeting(const QString &fileName, const QString &text);

// The start encoded in a file name "meeting_yyyy-MM-dd_HH-mm-ss[_N].md" (or ".txt"), local
// time; distantPast() when the name carries none.
QDateTime dateFromFileName(const QString &fileName);

// Removes the meeting's file (its id) from `directory`; a failure is silent. The caller
// reloads afterwards.
void deletePastMeeting(const QString &directory, const PastMeeting &meeting);

MeetingMetadata parseMetaBlock(QStringView text);

// Transcript lines ("[m:ss] name: text" or "**[m:ss] name:** text", with or without the
// bookmark star) of the whole text, in order.
std::vector<PastMeetingSegment> parseTranscriptLines(QStringView text);

// The part of a markdown meeting text that holds its transcript: after the last
// "## Transcript" line before the metadata block (the whole text before the block when
// there is no such line).
QStringView transcriptSection(QStringView text);

// The notes sections and title of a markdown meeting text. Lines of the user's own notes (from
// "## My Notes" to the transcript heading) are never headings: a "# " or "## " line typed there
// neither retitles the meeting nor opens a section.
std::optional<EnhancedMeetingNotes> parseNotesSections(QStringView text);

LegacyHeader parseLegacyHeader(QStringView text);

// The content-line filter used to strip a meeting text down to what was said and noted.
// `insideMetadata` is kept by the caller across the lines of one text, starting false.
bool isMeetingContentLine(QStringView line, bool &insideMetadata);

// The meetings whose subject, content, user notes, notes title or notes summary contains the
// query (trimmed, case-insensitive); all of them for an empty query.
std::vector<PastMeeting> filteredPastMeetings(const std::vector<PastMeeting> &meetings, const QString &query);

// The first content line of the meeting that contains the query, shortened to the query's
// surroundings ("..." + 40 characters either side + "...") when longer than 100 characters.
std::optional<QString> searchSnippet(const PastMeeting &meeting, const QString &query);

} // namespace MeetingLibrary
