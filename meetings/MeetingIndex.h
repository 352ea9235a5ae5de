#pragma once

#include "MeetingFileReader.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <utility>
#include <vector>

// The index beside the meetings (MeetingLibrary::indexFileName): for each file the version it
// was read at and what the lists show of it. It is only ever a copy of what the files say: an
// entry is used only while its file is still that version, and an index that does not read
// back whole (another program's file, a torn write, a format of another release) is ignored as
// a whole. Used by the listing (MeetingLibrary::listPastMeetings).
namespace MeetingIndex {

struct Entry {
    MeetingLibrary::files::FileVersion version;
    qint64 statedAtNs = 0;
    bool skipped = false; // unreadable when read (read again at the next listing)
    PastMeeting meeting;  // listEntryOf, without id and dates (those come from the name)
};
using Index = QHash<QString, Entry>;

// The index at `path`; empty when it is missing, not a regular file, too large or does not
// read back whole. Opened as every store is: a FIFO in its place does not hold the caller.
Index readIndex(const QString &path);

// The bytes of an index of `entries` (file name, entry).
QByteArray encodeIndex(const std::vector<std::pair<QString, const Entry *>> &entries);

// Written to a temporary file renamed into place, without a flush to disk: the index is only
// derived data, and one that a crash left torn does not read back and is rebuilt. A failure
// is silent.
void writeIndex(const QString &path, const QByteArray &bytes);

} // namespace MeetingIndex
