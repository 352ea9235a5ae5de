#pragma once

#include "MeetingTypes.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The search of the saved meetings: which meetings hold a query, and the line shown under each.
namespace MeetingLibrary {

// The meetings whose subject, content, user notes, notes title or notes summary contains the
// query (trimmed, case-insensitive); all of them for an empty query.
std::vector<PastMeeting> filteredPastMeetings(const std::vector<PastMeeting> &meetings, const QString &query);

// The first content line of the meeting that contains the query, shortened to the query's
// surroundings ("..." + 40 characters either side + "...") when longer than 100 characters.
std::optional<QString> searchSnippet(const PastMeeting &meeting, const QString &query);

// A meeting found by searchPastMeetings.
struct PastMeetingSearchHit {
    QString id;
    QString snippet; // searchSnippet's line; empty when no content line holds the query

    bool operator==(const PastMeetingSearchHit &) const = default;
};

// The meetings `ids` (file names) of `directory` that filteredPastMeetings finds for `query`,
// in the order of `ids`, each with its snippet. A file that is gone, refused or unreadable is
// left out. A blank query returns every id without a snippet and only reads what a search
// needs of the files new or changed since the last search, so that the next one finds it
// ready.
//
// What a search needs of each file (its text and the fields it matches) is kept in memory
// between searches, for one folder, and used while the file is still the version it was read
// at (inode, size and times, as the listing tells); a file saved, replaced or edited by
// another program since is read again, and one that is gone is forgotten. The texts kept take
// at most searchTextBytes: the texts of the newest meetings (the greatest file names) are kept,
// those after the budget are read from their files at each search. Safe from
// any thread; the files are read on several threads. At exit (Tasks::stopping()) it returns
// early with what it has.
std::vector<PastMeetingSearchHit> searchPastMeetings(const QString &directory, const QStringList &ids,
                                                     const QString &query);

// The memory that what searchPastMeetings keeps takes at most: the small fields of every
// meeting, and the texts (UTF-8, about 1,000 hours of transcript) of as many of the newest
// meetings as fit.
inline constexpr qint64 searchTextBytes = 64 * 1024 * 1024;

} // namespace MeetingLibrary
