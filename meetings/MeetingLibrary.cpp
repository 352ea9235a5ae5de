#include "MeetingLibrary.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "KeptChunkAudio.h"
#include "LiveMeetingFile.h"
#include "MeetingFile.h"
#include "MeetingIndex.h"
#include "Tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace MeetingLibrary::files;

namespace {

// What the last listing of a folder read, by file name: the version of each file and which
// meeting it gave (its content buffer, shared by every copy and kept by a move of it). The
// next listing of that folder takes a meeting over from the list it is handed when the file
// is still that version and the meeting is still that one; anything else is read again. One
// folder is kept (the program lists one); listing another replaces it. Safe from any thread.
class ReadCache
{
public:
    struct Entry {
        FileVersion version;
        qint64 statedAtNs = 0;        // wall clock when the version was taken
        bool skipped = false;         // unreadable (read again at the next listing)
        const QChar *content = nullptr; // the meeting's content buffer
        qsizetype contentSize = 0;
    };
    using Folder = QHash<QString, Entry>;

    static ReadCache &shared()
    {
        static ReadCache cache;
        return cache;
    }

    Folder entries(const QString &folder)
    {
        std::lock_guard lock(mutex_);
        return folder == folder_ ? entries_ : Folder();
    }

    void put(const QString &folder, Folder entries)
    {
        std::lock_guard lock(mutex_);
        folder_ = folder;
        entries_ = std::move(entries);
    }

private:
    std::mutex mutex_;
    QString folder_;
    Folder entries_;
};

} // namespace

namespace MeetingLibrary {

std::vector<PastMeeting> loadPastMeetings(const QString &directory, std::vector<PastMeeting> previous)
{
    std::vector<PastMeeting> meetings;
    const QDir dir(directory);
    if (!dir.exists())
        return meetings;
    // Listed by name so that files of equal date keep a stable order.
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeIf([](const QString &name) { return !isMeetingFileName(name); });

    const QString folder = dir.path();
    const QString folderKey = QFileInfo(folder).absoluteFilePath();
    const QString canonicalFolder = dir.canonicalPath();
    const ReadCache::Folder cached = ReadCache::shared().entries(folderKey);
    QHash<QString, PastMeeting *> offered;
    offered.reserve(qsizetype(previous.size()));
    for (PastMeeting &meeting : previous)
        offered.insert(meeting.id, &meeting);

    // One slot per listed file, in listing order: a meeting taken over, or one to read.
    struct Slot {
        QString name;
        ReadCache::Entry entry;
        std::optional<PastMeeting> meeting;
        bool toRead = false;
    };
    std::vector<Slot> files;
    std::vector<size_t> toRead;
    files.reserve(size_t(names.size()));
    for (const QString &name : std::as_const(names)) {
        const qint64 statedAt = wallClockNs();
        std::optional<FileVersion> version = meetingFileVersion(folder, canonicalFolder, name);
        if (!version)
            continue;
        Slot slot{name, ReadCache::Entry{std::move(*version), statedAt}, std::nullopt, false};
        const auto found = cached.constFind(name);
        const bool unchanged = found != cached.constEnd() && stillCurrent(found->version, found->statedAtNs, slot.entry.version);
        PastMeeting *before = unchanged ? offered.value(name) : nullptr;
        if (before && !found->skipped && before->content.constData() == found->content
                   && before->content.size() == found->contentSize) {
            slot.entry = *found;
            slot.meeting = std::move(*before);
        } else {
            slot.toRead = true;
            toRead.push_back(files.size());
        }
        files.push_back(std::move(slot));
    }
    previous.clear(); // what was not taken over
    // Files that are new or changed since the last listing are read and parsed on several threads.
    spread(toRead.size(), [&](size_t i) {
        Slot &slot = files[toRead[i]];
        logIfReadByItsHead(slot.entry.version);
        if (std::optional<QString> text = readMeetingFile(slot.entry.version))
            slot.meeting = readPastMeeting(slot.name, *text);
    });
    if (Tasks::stopping())
        return meetings; // cut short: the read cache must not learn of it

    // The display date follows the locale of this listing.
    const QString localeName = QLocale().name();
    static QString lastLocaleName;
    static std::mutex localeMutex;
    bool localeChanged = false;
    {
        std::lock_guard lock(localeMutex);
        localeChanged = lastLocaleName != localeName;
        lastLocaleName = localeName;
    }
    ReadCache::Folder seen;
    seen.reserve(qsizetype(files.size()));
    meetings.reserve(files.size());
    for (Slot &slot : files) {
        if (slot.toRead) {
            slot.entry.skipped = !slot.meeting;
            if (slot.meeting) {
                slot.entry.content = slot.meeting->content.constData();
                slot.entry.contentSize = slot.meeting->content.size();
            }
        } else if (slot.meeting && localeChanged) {
            slot.meeting->displayDate = MeetingFile::displayDateTime(slot.meeting->date);
        }
        seen.insert(slot.name, slot.entry);
        if (slot.meeting)
            meetings.push_back(std::move(*slot.meeting));
    }
    ReadCache::shared().put(folderKey, std::move(seen));
    std::stable_sort(meetings.begin(), meetings.end(),
                     [](const PastMeeting &a, const PastMeeting &b) { return a.date > b.date; });
    return meetings;
}

PastMeeting listEntryOf(const PastMeeting &meeting)
{
    PastMeeting entry;
    entry.id = meeting.id;
    entry.date = meeting.date;
    entry.displayDate = meeting.displayDate;
    entry.subject = meeting.subject;
    entry.duration = meeting.duration;
    entry.segmentCount = meeting.segmentCount;
    entry.speakerCount = meeting.speakerCount;
    if (meeting.enhancedNotes)
        entry.enhancedNotes = EnhancedMeetingNotes{.title = meeting.enhancedNotes->title};
    entry.meetingTemplate = meeting.meetingTemplate;
    entry.mode = meeting.mode;
    entry.isMarkdown = meeting.isMarkdown;
    return entry;
}

std::vector<PastMeeting> listPastMeetings(const QString &directory)
{
    std::vector<PastMeeting> meetings;
    const QDir dir(directory);
    const QString folder = dir.path();
    // The folder is read through one descriptor, and each entry looked up in it: a path walk
    // and a type lookup for every file would cost more than everything else here.
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return meetings;
    QStringList names;
    if (DIR *listing = ::fdopendir(::dup(folderFd))) {
        while (const dirent *entry = ::readdir(listing)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (isMeetingFileName(name))
                names << name;
        }
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end()); // as QDir::Name sorts: files of equal date keep this order

    const QString canonicalFolder = dir.canonicalPath();
    const QString indexPath = dir.filePath(indexFileName);
    const MeetingIndex::Index index = MeetingIndex::readIndex(indexPath);

    struct Slot {
        QString name;
        MeetingIndex::Entry entry;
        bool toRead = false;
    };
    std::vector<Slot> files;
    files.reserve(size_t(names.size()));
    std::vector<size_t> toRead;
    for (const QString &name : std::as_const(names)) {
        const qint64 statedAt = wallClockNs();
        std::optional<FileVersion> version = meetingFileVersionAt(folderFd, folder, canonicalFolder, name);
        if (!version)
            continue;
        const auto found = index.constFind(name);
        // A file that could not be read is tried again (it may be readable now, or written
        // by a version that left out files with bytes that are not UTF-8).
        if (found != index.constEnd() && !found->skipped && stillCurrent(found->version, found->statedAtNs, *version)) {
            files.push_back({name, found.value(), false});
        } else {
            files.push_back({name, MeetingIndex::Entry{std::move(*version), statedAt, false, {}}, true});
            toRead.push_back(files.size() - 1);
        }
    }
    spread(toRead.size(), [&](size_t i) {
        Slot &slot = files[toRead[i]];
        logIfReadByItsHead(slot.entry.version);
        bool valid = true;
        std::optional<QString> text = readMeetingFile(slot.entry.version, &valid);
        slot.entry.skipped = !text;
        if (text && !valid)
            appLog(u"[Murmo] Meeting file %1 holds bytes that are not UTF-8; they read as \uFFFD"_s.arg(slot.entry.version.path));
        if (text) {
            PastMeeting entry = listEntryOf(readPastMeeting(slot.name, *text, false));
            entry.id.clear();
            entry.date = {};
            entry.displayDate.clear();
            slot.entry.meeting = std::move(entry);
        }
    });
    if (Tasks::stopping())
        return meetings; // cut short: an index of it would be wrong

    if (!toRead.empty() || index.size() != qsizetype(files.size())) {
        std::vector<std::pair<QString, const MeetingIndex::Entry *>> entries;
        entries.reserve(files.size());
        for (const Slot &slot : files)
            entries.emplace_back(slot.name, &slot.entry);
        MeetingIndex::writeIndex(indexPath, MeetingIndex::encodeIndex(entries));
    }

    // The dates of the names, kept from listing to listing: each costs a time zone look-up (a
    // stat of the zone file) and a formatting. As loadPastMeetings does, the display dates
    // follow the locale of the listing; a meeting keeps the date it was first listed with.
    static std::mutex datesMutex;
    static QHash<QString, std::pair<QDateTime, QString>> dates;
    static QString datesLocale;
    std::unique_lock datesLock(datesMutex);
    if (const QString locale = QLocale().name(); locale != datesLocale || dates.size() > 2 * qsizetype(files.size()) + 64) {
        dates.clear();
        datesLocale = locale;
    }
    meetings.reserve(files.size());
    for (Slot &slot : files) {
        if (slot.entry.skipped)
            continue;
        PastMeeting meeting = std::move(slot.entry.meeting);
        meeting.id = slot.name;
        auto date = dates.constFind(slot.name);
        if (date == dates.constEnd()) {
            const QDateTime parsed = dateFromFileName(slot.name);
            date = dates.insert(slot.name, {parsed, MeetingFile::displayDateTime(parsed)});
        }
        meeting.date = date->first;
        meeting.displayDate = date->second;
        meetings.push_back(std::move(meeting));
    }
    datesLock.unlock();
    ::close(folderFd);
    std::stable_sort(meetings.begin(), meetings.end(),
                     [](const PastMeeting &a, const PastMeeting &b) { return a.date > b.date; });
    return meetings;
}

namespace {

// A name of the folder's listing; anything with a path in it is refused.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && name != u"."_s && name != u".."_s;
}

} // namespace

bool deletePastMeeting(const QString &directory, const PastMeeting &meeting)
{
    if (!isPlainFileName(meeting.id))
        return false;
    const QString path = QDir(directory).filePath(meeting.id);
    QFile file(path);
    // A meeting already gone is deleted; its kept audio goes all the same.
    if (!file.remove() && (QFileInfo::exists(path) || QFileInfo(path).isSymLink())) {
        appLog(u"[Murmo] ERROR: Meeting not deleted: "_s + path + u": "_s + file.errorString());
        return false;
    }
    if (!KeptChunkAudio::removeAllOf(directory, meeting.id))
        appLog(u"[Murmo] ERROR: Audio kept beside "_s + meeting.id + u" not all removed"_s);
    // A live copy of it left beside it (its removal failed once it was saved) would be
    // recovered as the meeting at the next start.
    const QString live = LiveMeetingFile::pathFor(path);
    if (!QFile::remove(live) && QFileInfo::exists(live))
        appLog(u"[Murmo] ERROR: "_s + live + u" not removed: the meeting comes back at the next start"_s);
    return true;
}

void rewritePastMeeting(SerialQueue &writer, const QString &directory, const QString &fileName,
                        std::function<std::optional<QString>(const QString &text)> change,
                        std::function<void(bool written)> written)
{
    auto finished = std::make_shared<std::promise<void>>();
    std::shared_future<void> done = finished->get_future().share();
    writer.async([directory, fileName, change = std::move(change), written = std::move(written), finished] {
        bool wrote = false;
        if (isPlainFileName(fileName)) {
            const QString path = QDir(directory).filePath(fileName);
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = file.readAll();
                file.close();
                QStringDecoder decoder(QStringDecoder::Utf8);
                const QString text = decoder.decode(bytes);
                if (file.error() == QFileDevice::NoError && !decoder.hasError()) {
                    if (const std::optional<QString> changed = change(text)) {
                        // A file the library reads whole is never made one it reads by its head.
                        const QByteArray out = changed->toUtf8();
                        if (out.size() > maxFileBytes && bytes.size() <= maxFileBytes)
                            appLog(u"[Murmo] ERROR: "_s + path + u" not rewritten: it would be over the %1 MB a "
                                   "meeting file holds"_s.arg(maxFileBytes / (1024 * 1024)));
                        else
                            wrote = AtomicFile::write(path, out);
                    }
                }
            }
        }
        if (written)
            written(wrote);
        finished->set_value();
    });
    // The program's writer lives to the end and its queue is never torn down; a pool task that
    // waits for the write makes the end of the program (which waits for the pool) wait for it.
    Tasks::run([done] { done.wait(); });
}

} // namespace MeetingLibrary
