#pragma once

#include "MeetingFileVersion.h"
#include "MeetingMetadata.h"
#include "MeetingNotesSections.h"
#include "MeetingTranscriptLines.h"
#include "MeetingTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The reader of the meeting files that MeetingFile.h writes: one file's text back into a
// PastMeeting, through the parsers of its parts (MeetingMetadata.h, MeetingTranscriptLines.h,
// MeetingNotesSections.h; MeetingTextLayout.h finds the parts), each linear in the text, and
// the files as MeetingFileVersion.h reads them. Only regular files are read, at most
// maxFileBytes of each, and a link only when it points to such a file in the same folder: a
// FIFO, a device or a link elsewhere is never opened. A larger file (the writer never makes
// one) reads as its head, up to its last whole line, so that it is still listed, opened and
// deleted (the listing logs it). A file that is gone or unreadable reads as nothing; bytes that
// are not UTF-8 read as replacement characters (U+FFFD), so that such a meeting is still
// listed, read and deleted.

namespace MeetingLibrary {

// The whole meeting of the file `id` in `directory`; without its transcript lines when
// `withSegments` is false (a search needs only the text). Nothing when the file is gone,
// unreadable or refused. Safe to call from any thread.
std::optional<PastMeeting> loadPastMeeting(const QString &directory, const QString &id, bool withSegments = true);

// Copies the meeting file at `from` whole (also one larger than maxFileBytes: it is the user's
// file) to `to`, a new file (mode 0600) renamed into place once it is on disk. Only a regular
// file is read. False (logged) when it cannot be read or written; `to` is then as it was.
bool copyMeetingFile(const QString &from, const QString &to);

// loadPastMeeting for each of `ids`, in that order, read on several threads; a file that is
// gone or refused is left out.
std::vector<PastMeeting> loadPastMeetings(const QString &directory, const QStringList &ids, bool withSegments);

// One meeting from its file name and whole text (markdown when the name ends with ".md");
// without its transcript lines when `withSegments` is false.
PastMeeting readPastMeeting(const QString &fileName, const QString &text, bool withSegments = true);

// The start encoded in a file name "meeting_yyyy-MM-dd_HH-mm-ss[_N].md" (or ".txt"), local
// time; distantPast() when the name carries none.
QDateTime dateFromFileName(const QString &fileName);

} // namespace MeetingLibrary
