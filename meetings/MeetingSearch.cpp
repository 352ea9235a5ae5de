#include "MeetingSearch.h"

#include "BlankTrim.h"
#include "MeetingFileReader.h"
#include "Tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace MeetingLibrary::files;

namespace {

// Case-insensitive substring search. Qt's own is slow on long texts; when the needle starts
// with an ASCII letter whose only case variants are its upper and lower forms, candidates are
// found with the fast single-character search and then compared.
qsizetype indexOfCaseInsensitive(QStringView haystack, QStringView needle, qsizetype from = 0)
{
    if (needle.isEmpty())
        return from <= haystack.size() ? from : -1;
    const char16_t first = needle[0].unicode();
    const bool plainLetter = first < 128 && QChar::isLetter(first) && QChar::toLower(first) != u'k'
        && QChar::toLower(first) != u's' && QChar::toLower(first) != u'i';
    if (!plainLetter)
        return haystack.indexOf(needle, from, Qt::CaseInsensitive);
    const QChar lower = QChar(first).toLower();
    const QChar upper = QChar(first).toUpper();
    const QStringView tail = needle.sliced(1);
    qsizetype nextLower = haystack.indexOf(lower, from);
    qsizetype nextUpper = haystack.indexOf(upper, from);
    while (nextLower >= 0 || nextUpper >= 0) {
        const bool takeLower = nextUpper < 0 || (nextLower >= 0 && nextLower < nextUpper);
        const qsizetype at = takeLower ? nextLower : nextUpper;
        if (at + needle.size() > haystack.size())
            return -1;
        if (haystack.sliced(at + 1, tail.size()).compare(tail, Qt::CaseInsensitive) == 0)
            return at;
        if (takeLower)
            nextLower = haystack.indexOf(lower, at + 1);
        else
            nextUpper = haystack.indexOf(upper, at + 1);
    }
    return -1;
}

bool containsCaseInsensitive(QStringView haystack, QStringView needle)
{
    return indexOfCaseInsensitive(haystack, needle) >= 0;
}

// The fields a meeting is found by; `q` is trimmed and not empty.
bool holdsQuery(QStringView subject, QStringView content, QStringView userNotes, QStringView notesTitle,
                QStringView notesSummary, QStringView q)
{
    return containsCaseInsensitive(subject, q) || containsCaseInsensitive(content, q)
        || containsCaseInsensitive(userNotes, q) || containsCaseInsensitive(notesTitle, q)
        || containsCaseInsensitive(notesSummary, q);
}

// searchSnippet of a text; `q` is trimmed and not empty.
std::optional<QString> snippetIn(QStringView content, QStringView q)
{
    std::optional<QString> snippet;
    // The metadata block's lines ("subject: …", "userNotes: …") are the file's bookkeeping, not
    // what was said: written files hold its markers on lines of their own.
    bool insideMetadata = false;
    forEachLine(content, [&](QStringView raw) {
        const QStringView line = trimBlanks(raw);
        if (line == u"<!-- MURMO_META"_s)
            insideMetadata = true;
        else if (line == u"MURMO_META -->"_s)
            insideMetadata = false;
        if (insideMetadata || line.isEmpty() || line.startsWith(u'#') || line.startsWith(u"**Date:"_s)
            || line.startsWith(u"**Duration:"_s) || line.startsWith(u"<!--"_s) || line.startsWith(u"MURMO_META"_s))
            return true;
        // Offsets come from a case-insensitive search of the line itself, so they are valid
        // for slicing it even where lower-casing would change the length.
        const qsizetype at = indexOfCaseInsensitive(line, q);
        if (at < 0)
            return true;
        if (line.size() <= 100) {
            snippet = line.toString();
        } else {
            const qsizetype from = std::max<qsizetype>(0, at - 40);
            const qsizetype to = std::min(line.size(), at + q.size() + 40);
            snippet = u"..."_s + line.sliced(from, to - from).toString() + u"..."_s;
        }
        return false;
    });
    return snippet;
}

// What a search matches of one meeting file, as it was read at `version`. Never changed once
// made: searches on several threads share it.
struct Searchable {
    FileVersion version;
    qint64 statedAtNs = 0;
    QString subject;
    QString userNotes;
    QString notesTitle;
    QString notesSummary;
    // The whole file as it was read (UTF-8, checked then); null when the budget left it out.
    // Kept in UTF-8, half the memory of a QString, and decoded for each search.
    QByteArray text;

    qint64 fieldBytes() const
    {
        return qint64(subject.size() + userNotes.size() + notesTitle.size() + notesSummary.size()) * 2;
    }
};
using SearchableRef = std::shared_ptr<const Searchable>;

// The searchables of one folder (the program searches one), by file name, and the bytes of the
// texts they keep. Safe from any thread.
class SearchCache
{
public:
    using Folder = QHash<QString, SearchableRef>;

    static SearchCache &shared()
    {
        static SearchCache cache;
        return cache;
    }

    // The folder's entries, and the bytes the budget has left for more texts.
    std::pair<Folder, qint64> entries(const QString &folder)
    {
        std::lock_guard lock(mutex_);
        if (folder != folder_)
            return {Folder(), MeetingLibrary::searchTextBytes};
        return {entries_, MeetingLibrary::searchTextBytes - keptBytes_};
    }

    // Takes in what one search read (`fresh`: new versions, and texts read again that the
    // budget may now keep), forgets the files no longer in the folder (`present`), and keeps
    // the texts of the newest meetings within the budget.
    void update(const QString &folder, const QHash<QString, SearchableRef> &fresh, const QSet<QString> &present)
    {
        std::lock_guard lock(mutex_);
        if (folder != folder_) {
            folder_ = folder;
            entries_.clear();
        }
        bool changed = false;
        for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) {
            entries_.insert(it.key(), it.value());
            changed = true;
        }
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (present.contains(it.key())) {
                ++it;
            } else {
                it = entries_.erase(it);
                changed = true;
            }
        }
        if (changed)
            keepNewestTexts();
    }

private:
    // Meeting files are named by their start, so the greatest names are the newest meetings.
    void keepNewestTexts()
    {
        QStringList names = entries_.keys();
        std::sort(names.begin(), names.end(), std::greater<>());
        qint64 bytes = 0;
        for (const QString &name : std::as_const(names)) {
            SearchableRef &entry = entries_[name];
            const qint64 textBytes = entry->text.size();
            bytes += entry->fieldBytes();
            if (entry->text.isNull())
                continue;
            if (bytes + textBytes <= MeetingLibrary::searchTextBytes) {
                bytes += textBytes;
            } else {
                auto without = std::make_shared<Searchable>(*entry);
                without->text = QByteArray();
                entry = std::move(without);
            }
        }
        keptBytes_ = bytes;
    }

    std::mutex mutex_;
    QString folder_;
    Folder entries_;
    qint64 keptBytes_ = 0; // texts and fields
};

// The buffers a thread reads and decodes the texts in, kept from file to file: a fresh
// allocation of a text's size for every file of every search cost more than the search.
struct ThreadBuffers {
    QByteArray bytes;
    QString text;

    // Gives back the memory of an unusually large file.
    void trim()
    {
        constexpr qsizetype kKept = 1024 * 1024;
        if (bytes.capacity() > kKept)
            bytes = QByteArray();
        if (text.capacity() > kKept)
            text = QString();
    }
};

} // namespace

namespace MeetingLibrary {

std::vector<PastMeeting> filteredPastMeetings(const std::vector<PastMeeting> &meetings, const QString &query)
{
    const QString q = query.trimmed();
    if (q.isEmpty())
        return meetings;
    std::vector<PastMeeting> found;
    for (const PastMeeting &meeting : meetings) {
        const bool notes = meeting.enhancedNotes.has_value();
        if (holdsQuery(meeting.subject, meeting.content, meeting.userNotes,
                       notes ? QStringView(meeting.enhancedNotes->title) : QStringView(),
                       notes ? QStringView(meeting.enhancedNotes->summary) : QStringView(), q))
            found.push_back(meeting);
    }
    return found;
}

std::optional<QString> searchSnippet(const PastMeeting &meeting, const QString &query)
{
    const QString q = query.trimmed();
    if (q.isEmpty())
        return std::nullopt;
    return snippetIn(meeting.content, q);
}

std::vector<PastMeetingSearchHit> searchPastMeetings(const QString &directory, const QStringList &ids,
                                                     const QString &query)
{
    std::vector<PastMeetingSearchHit> hits;
    const QString q = query.trimmed();
    const bool prepareOnly = q.isEmpty();
    if (prepareOnly) {
        hits.reserve(size_t(ids.size()));
        for (const QString &id : ids)
            hits.push_back({id, {}});
    }
    const QDir dir(directory);
    const QString folder = dir.path();
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return hits;
    const QString folderKey = QFileInfo(folder).absoluteFilePath();
    const QString canonicalFolder = dir.canonicalPath();
    const std::pair<SearchCache::Folder, qint64> cachedAndRoom = SearchCache::shared().entries(folderKey);
    const SearchCache::Folder &cached = cachedAndRoom.first;
    const qint64 room = cachedAndRoom.second;
    // Texts read by this search are offered to the cache while the budget has room for them.
    std::atomic<qint64> offered{0};
    auto offer = [&](qsizetype size) { return offered.fetch_add(size) + size <= room; };

    struct Slot {
        SearchableRef entry;
        bool fresh = false; // read by this search
        QByteArray offeredText; // a text read for this search, offered to an entry that keeps none
        std::optional<QString> snippet;
        bool found = false;
    };
    std::vector<Slot> results(size_t(ids.size()));
    // Hits of a blank query are every id, made above.
    spread(results.size(), [&](size_t i) {
        const QString &id = ids[qsizetype(i)];
        Slot &slot = results[i];
        if (id.contains(u'/') || !isMeetingFileName(id))
            return;
        const qint64 statedAt = wallClockNs();
        const std::optional<FileVersion> version = meetingFileVersionAt(folderFd, folder, canonicalFolder, id);
        if (!version)
            return;
        thread_local ThreadBuffers buffers;
        const SearchableRef known = cached.value(id);
        bool decoded = false;
        if (known && stillCurrent(known->version, known->statedAtNs, *version)) {
            slot.entry = known;
            if (prepareOnly)
                return;
            if (known->text.isNull()) {
                if (!readMeetingBytes(*version, buffers.bytes))
                    return; // changed meanwhile: found by the next search
                decodeMeetingText(buffers.bytes, buffers.text); // bytes that are not UTF-8 read as U+FFFD
                if (offer(buffers.bytes.size()))
                    slot.offeredText = QByteArray(buffers.bytes.constData(), buffers.bytes.size());
            } else {
                decodeMeetingText(known->text, buffers.text);
            }
            decoded = true;
        } else {
            if (!readMeetingBytes(*version, buffers.bytes))
                return;
            decodeMeetingText(buffers.bytes, buffers.text);
            decoded = true;
            PastMeeting meeting = readPastMeeting(id, buffers.text, false);
            auto entry = std::make_shared<Searchable>();
            entry->version = *version;
            entry->statedAtNs = statedAt;
            entry->subject = std::move(meeting.subject);
            entry->userNotes = std::move(meeting.userNotes);
            if (meeting.enhancedNotes) {
                entry->notesTitle = std::move(meeting.enhancedNotes->title);
                entry->notesSummary = std::move(meeting.enhancedNotes->summary);
            }
            if (offer(buffers.bytes.size()))
                entry->text = QByteArray(buffers.bytes.constData(), buffers.bytes.size());
            slot.entry = std::move(entry);
            slot.fresh = true;
        }
        if (!prepareOnly && decoded) {
            const Searchable &s = *slot.entry;
            slot.found = holdsQuery(s.subject, buffers.text, s.userNotes, s.notesTitle, s.notesSummary, q);
            if (slot.found)
                slot.snippet = snippetIn(buffers.text, q);
        }
        buffers.trim();
    });

    // The names now in the folder: the cache forgets the others (deleted, renamed).
    QSet<QString> present;
    if (DIR *listing = ::fdopendir(::dup(folderFd))) {
        while (const dirent *entry = ::readdir(listing)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (isMeetingFileName(name))
                present.insert(name);
        }
        ::closedir(listing);
    }
    ::close(folderFd);
    if (Tasks::stopping())
        return hits; // cut short: the results are not used

    QHash<QString, SearchableRef> fresh;
    for (size_t i = 0; i < results.size(); ++i) {
        Slot &slot = results[i];
        if (slot.found)
            hits.push_back({ids[qsizetype(i)], slot.snippet.value_or(QString())});
        if (slot.fresh) {
            fresh.insert(ids[qsizetype(i)], std::move(slot.entry));
        } else if (!slot.offeredText.isNull()) {
            // Kept from now on, if the newer texts leave room.
            auto with = std::make_shared<Searchable>(*slot.entry);
            with->text = std::move(slot.offeredText);
            fresh.insert(ids[qsizetype(i)], std::move(with));
        }
    }
    SearchCache::shared().update(folderKey, fresh, present);
    return hits;
}

} // namespace MeetingLibrary
