#pragma once

// The statistics store's own workings, shared by its reading (StatsReading.cpp), its writing and
// recording (StatsWriting.cpp) and its queries (StatsQueries.cpp); nothing outside history/
// includes this header. Everything here is used under Store::mutex.

#include "Stats.h"

#include "FileLock.h"
#include "JsonScanner.h"
#include "SetAsideFiles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace StatsStore {

using json = nlohmann::json;

// About half a million dictations; a larger file is not one this program wrote.
constexpr qsizetype maxFileBytes = 256 * 1024 * 1024;

// The most one recording adds: far above any dictation or meeting (a week of talk is about a
// million words), so that a line of the journal beyond them (a check that holds by chance, a
// program's fault) is not taken. What this program records is kept within them.
constexpr qint64 maxRecordWords = 100'000'000;
constexpr double maxRecordSeconds = 10'000'000;   // about 115 days

// What identifies one version of the file on disk to this process. Every save goes through a
// rename, so each of our writes gives a new inode; an in-place edit by another program changes
// size or mtime. (The journal names the file by what a copy keeps instead: see versionName in
// StatsJournal.cpp.)
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;

    bool operator==(const FileIdentity &) const = default;
};

// The journal beside the file, "stats.json.journal" (StatsJournal.cpp): the changes made since
// the file was last written whole, one line each, appended and flushed to disk as they are
// made, so that a dictation writes a few hundred bytes however long the history is. Its first
// line names the version of the file it continues, by the file's "generation" (a random name
// each whole write gives the file) and size, so that a copy of the data folder keeps its
// journal (a file without one, of an earlier version or another program, is named by its size
// and modification time until giveGeneration() has written it whole, off any dictation's way);
// a line is "<CRC-32 in 8 hex digits> <JSON object>\n", and one whose check fails is not
// applied (the last one torn by a crash or a power cut is dropped by the next writer; one in the
// middle is skipped and the journal kept aside when it is folded). The journal is folded into
// the file (the file written whole, the journal removed) once it reaches an eighth of the file's
// size; it stays beside the file between runs. A fold first appends a line naming the new
// file's version, so that a journal whose removal a crash cut short is known to be in the file
// already; a journal that names neither version belongs to a file another program replaced, and
// is set aside unread.
struct JournalView {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    qsizetype consumed = 0;    // bytes up to the end of the last whole line read
    bool foreign = false;      // continues another version of the file: ignored, set aside by the next change
    bool folded = false;       // already in the file (a fold ended before the removal): removed by the next change
    qsizetype damaged = 0;     // whole lines in the middle that failed their check
    qsizetype damageKept = 0;  // of those, how many a kept copy of the journal already holds
};

// Why the contents in memory differ from what the file held, so that a save which would
// replace unreadable or malformed data first moves the file aside instead of destroying it.
struct Flaws {
    QString unreadable;      // the whole file could not be used; empty when it could
    bool dailyMalformed = false;
    bool historyMalformed = false;
    bool partKept = false;   // a copy of this version, malformed in part, is kept for the user
    bool asideTried = false; // this version could not be set aside: not tried again at every read
};

// Why a malformed part of the file starts again (logged, and the user told, with the copy kept).
QString historyFlaw();
QString dailyFlaw();

// What an entry's sync state is, learnt by parsing it once (see ensureSyncStates).
enum class SyncState : quint8 { Unknown, Synced, Unsynced, NoId };

// The file, valid while it keeps `identity`. A long history is most of the file, so it is never
// held as a parsed tree (several times the file's size): the history's text is kept as written,
// with the position of each entry, and an entry is parsed only when it is needed. Every other
// member (totals, day buckets, members of other writers) is small and kept parsed in `doc`.
struct Cache {
    bool valid = false;
    bool trusted = false;    // false: re-read at the next operation (see isRacy)
    FileIdentity identity;
    json doc = json::object();   // every member but a usable "history"
    Flaws flaws;
    // A usable history (an array of objects) is kept as text: from the file's start to the end
    // of the last entry, in the layout we write (the history first). A recording appends its
    // entry here and serialises only the members after the history.
    bool historyKept = false;
    // A file in our layout is only scanned when it is read: its history's text (most of the
    // file) is read from the same version of the file when an operation first needs it
    // (ensureText), so the totals of a long history are shown without holding it in memory.
    bool textPending = false;
    std::vector<JsonScanner::Span> sourceElements;  // pending in another layout: where each entry is
    QByteArray text;
    qsizetype headerEnd = 0;            // where the first entry's text starts
    std::vector<qsizetype> entryEnds;   // where each entry's text (with its separator) ends
    std::vector<SyncState> syncStates;  // per entry (the file's, then the journal's); Unknown until first needed
    // What the journal adds to the file: the entries it records (compact JSON, after the
    // file's own) and the entries it marks synced (by position). Written into the text when the
    // journal is folded.
    JournalView journal;
    std::vector<std::string> added;
    std::set<size_t> markedSynced;
    // Why what stands at the journal's path cannot be a journal (a folder, a file that cannot
    // be opened); empty when nothing or a journal does. Set aside when it is seen (once per
    // reading of the file: a move that failed is not tried at every operation).
    QString journalObstacle;
    bool journalAsideTried = false;
};

using Stats::ServerStats;

struct Store {
    std::mutex mutex;   // held through StoreLock or FileChange
    std::function<QDateTime()> clock;
    std::optional<ServerStats> server;
    Cache cache;
    bool changing = false;   // a FileChange holds the file's lock
};

Store &store();
QDateTime nowLocked(const Store &s);

// The store's mutex, held for one operation. Notices of the files it sets aside meanwhile reach
// the user once it is let go: the listener may read the store again.
class StoreLock final
{
public:
    explicit StoreLock(Store &s) : lock_(s.mutex) {}

private:
    SetAsideFiles::Deferral deferral_;   // made first, gone last
    std::lock_guard<std::mutex> lock_;
};

// ---- typed member access --------------------------------------------------------------------

const json *member(const json &object, const char *key);
// A count is taken only when it is a whole number that fits a signed 64-bit integer.
std::optional<qint64> wholeNumber(const json *value);
qint64 countOf(const json &object, const char *key);
double numberOf(const json &object, const char *key);
std::optional<QString> stringOf(const json &object, const char *key);
bool isObjectOfObjects(const json &value);
bool isArrayOfObjects(const json &value);
// "daily" when it is usable (an object of objects), else null.
const json *dailyOf(const Cache &c);
// Entries in the kept history: the file's, then the journal's.
size_t historySize(const Cache &c);
qsizetype historyEnd(const Cache &c);
// Entry `i` parsed; it was checked when the file was read (or written by us), so it parses.
// `text` is the file's version that was scanned while the kept text is pending; by default
// the kept text.
json entryAt(const Cache &c, size_t i, QByteArrayView text = {});
const json *bucketOf(const Cache &c, const QString &key);
QString dayKeyOf(const QDate &date);

// ---- reading --------------------------------------------------------------------------------

FileIdentity identityOf(const struct stat &st);
// Sets `error` to errno when the file cannot be examined (ENOENT: there is none), else to 0.
FileIdentity identityOf(const QString &path, int *error);

// The file mapped read-only for one scan. Its pages are the page cache's own: a first read
// costs no copy and no fresh memory (on a 26 MB history, fresh memory was most of its time),
// and nothing of the file stays resident once it is unmapped.
//
// Our own saves replace the file by a rename and never touch a mapped version; a program that
// truncates the file in place while it is being scanned would end the process (SIGBUS), a
// window of milliseconds that every reader of mapped files (git, ripgrep) accepts.
class FileMapping
{
public:
    FileMapping() = default;
    FileMapping(const FileMapping &) = delete;
    FileMapping &operator=(const FileMapping &) = delete;
    ~FileMapping();

    // False with `problem` set when the file cannot be read or is larger than `maxBytes`;
    // `missing` when there is no file. `identity` is the version mapped.
    bool map(const QString &path, qsizetype maxBytes, FileIdentity *identity, bool *missing, QString *problem);

    QByteArrayView view() const
    {
        return data_ ? QByteArrayView(data_, qsizetype(size_)) : QByteArrayView(copy_);
    }

private:
    bool readInto(int fd, QString *problem);

    QByteArray copy_;   // the file's bytes where it could not be mapped
    char *data_ = nullptr;
    size_t size_ = 0;
};

void resetHistory(Cache &c);
// A new, empty kept history.
void startHistory(Cache &c);
// Brings the cache up to date with the file; afterwards c.doc is always a JSON object. What it
// read and cannot use as it is (an unreadable file, a malformed part, a journal in the way,
// damaged or continuing another version of the file) is set aside, or a copy of it kept, as it
// is read, so that the user is told then (SetAsideFiles), not at the next dictation. That needs
// the file's lock: a change holds it; a read takes it only when it is free at once (a read never
// waits for another process) and otherwise leaves the setting aside to the next operation.
void ensureLoaded(Store &s);
// Reads the kept history's text when it is still pending. False when the file changed in
// place since it was scanned and could not be read again consistently: the operation then
// leaves the file alone.
bool ensureText(Store &s);
// One try of the same on a cache of the file's version `c.identity` (the store's, or a copy of
// it): false when the file is no longer that version.
bool loadText(Cache &c);

// What every change of the file holds for its whole length, taken in this order: the store's
// mutex, the data folder (only when the change may create the file), the lock other processes
// honour, and the file and its journal loaded (with the history's text when `withText`; a
// recording needs none). A journal that does not continue the file is cleared away first. A
// change goes ahead only when `ready()`.
class FileChange final
{
public:
    FileChange(Store &s, bool createFolder, bool withText);
    ~FileChange();
    FileChange(const FileChange &) = delete;
    FileChange &operator=(const FileChange &) = delete;

    bool ready() const { return ready_; }

private:
    static QString pathAfterFolder(bool createFolder);

    SetAsideFiles::Deferral deferral_;   // made first, gone last (see StoreLock)
    Store &store_;
    std::lock_guard<std::mutex> lock_;
    FileLock fileLock_;
    bool ready_ = false;
};

// The readable history element `element`, or nothing without a "ts" and a "text_preview".
std::optional<HistoryEntry> toHistoryEntry(const json &element);
// Learns which entries still wait for the sync (parsing each entry once per file version).
void ensureSyncStates(Cache &c);

// ---- the journal (StatsJournal.cpp) ---------------------------------------------------------

QString journalPath();
// One line of the journal holding `record`.
QByteArray journalLine(const json &record);
// The file's "generation" as read or written; empty when it has none.
std::string generationOf(const Cache &c);
// The journal's first line: it continues the version of the file in the cache.
QByteArray journalHeader(const Cache &c);
// Brings the journal into the cache: after the file was loaded (from its start), or else
// what was appended since the last look. False when the cache must be loaded again from the
// start (the journal was replaced, removed or cut short by someone else).
bool followJournal(Cache &c, bool afterFileLoad);
// Under the change's locks: removes a journal the file holds already, so that a change starts
// from a journal of its own (one that continues another version of the file was set aside when
// it was read).
void tidyJournal(Cache &c);
// Whether a journal of `journalBytes` has reached its share of a file of `fileBytes`.
bool pastShare(qsizetype journalBytes, qsizetype fileBytes);
// Whether appending `lineBytes` would take the journal past its share of the file.
bool foldDue(const Cache &c, qsizetype lineBytes);
// Under the change's locks: appends a line, making the journal when there is none (a torn
// last line is dropped first). False, with the cache dropped, when it could not be written: the
// caller then writes the file whole with its change (a journal that cannot take a line, read-only
// or on a full disk, never costs a dictation).
bool appendToJournal(Cache &c, const QByteArray &line);
// Under the change's locks, between the flush of the file written whole as `written` and its
// rename: notes in the journal (if any) that the file holds it, so that a crash before the
// journal's removal cannot apply it twice. A journal that cannot take the note is logged: what
// a crash leaves of it is then set aside as another version's, never applied twice.
void markJournalFolded(const Cache &c, const FileIdentity &written);
// After that rename: makes the rename durable, then removes the journal.
void removeFoldedJournal(Cache &c);

// ---- changes (StatsWriting.cpp) -------------------------------------------------------------

// Under the change's locks (or a read's, see ensureLoaded): writes the document whole, the
// journal's changes with it (the history's text must be loaded), and removes the journal. When
// the save replaces something that could not be used (`replacedFlaw`: an unreadable file, a
// malformed "daily" or "history"), the old file is first kept aside unless a copy is kept
// already. A failure leaves the old file and the journal, and drops the cache, so that the next
// operation reads them again. True when written.
bool writeWhole(Store &s, const QString &replacedFlaw);

// A recording as the journal keeps it: what record() adds to the totals, the day's bucket and,
// when `entry` is an object, the history.
json recordingRecord(qint64 words, double durationSecs, const QString &dayKey, const json &entry);
// Applies a recording; its entry becomes one of the journal's (`toJournal`) or joins the text.
// False when `recording` is not one.
bool applyRecording(Cache &c, const json &recording, bool toJournal);
// Marks entries synced: `marks` is a list of [position, entry_id]. False when it is not one.
bool applySyncedMarks(Cache &c, const json &marks);

} // namespace StatsStore
