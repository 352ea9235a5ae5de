#pragma once

#include "MeetingFileReader.h"
#include "MeetingSearch.h"
#include "MeetingTypes.h"
#include "SerialQueue.h"

#include <QLatin1StringView>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The library of saved meetings: lists the meeting files of a folder (read by
// MeetingFileReader.h) as PastMeeting values, newest first, searches (MeetingSearch.h) and
// deletes them. A load handed the previous list reads again only the files that changed since
// (by inode, size and times; a file changed within two seconds of being listed is read again),
// so the reload after every write costs little more than a listing of the folder. A missing
// folder or unreadable files leave the list as the folder shows them, without a message; a
// file larger than a meeting file may be is listed by its head (MeetingFileReader.h, logged
// once) and a file with bytes that are not UTF-8 is listed (read with U+FFFD in their place,
// logged once); a failed deletion is logged and reported to the caller.

namespace MeetingLibrary {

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
// values come from a derived index file beside the meetings (indexFileName, MeetingIndex.h),
// rebuilt whenever a file is new, changed (by inode, size and times, as loadPastMeetings
// tells) or gone; a file the index does not hold as it is now is read. A missing, corrupt or
// foreign index only costs the reading of every file. Safe to call from any thread.
std::vector<PastMeeting> listPastMeetings(const QString &directory);

// The derived index of listPastMeetings, in the meetings folder (a name the listing skips).
inline constexpr QLatin1StringView indexFileName{".meetings-index"};

// A listed meeting (listPastMeetings) of a full one: what the lists show.
PastMeeting listEntryOf(const PastMeeting &meeting);

// Removes the meeting's file (its id) from `directory`, the audio kept beside it
// (KeptChunkAudio.h) and a live copy of it left there (LiveMeetingFile.h); false (logged) when
// the meeting's file is still there. The caller reloads afterwards.
bool deletePastMeeting(const QString &directory, const PastMeeting &meeting);

// Rewrites the saved meeting `fileName` of `directory` on `writer`'s thread, after every write
// asked of it before: the file's text goes through `change`, and what that gives is written
// atomically (nothing: the file is left as it is). A name that is not a plain file name, a
// file that cannot be read as UTF-8, and a change that would take a file the library reads
// whole past MeetingLibrary::maxFileBytes (logged) leave the file alone. `written` then runs on the writer's thread
// with whether the file was written. The end of the program (Tasks::shutDown) waits for the
// writes asked before it.
void rewritePastMeeting(SerialQueue &writer, const QString &directory, const QString &fileName,
                        std::function<std::optional<QString>(const QString &text)> change,
                        std::function<void(bool written)> written);

} // namespace MeetingLibrary
