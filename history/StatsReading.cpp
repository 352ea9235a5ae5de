// The statistics file as read: the cache kept in memory between operations, typed access to
// its members, and the file's scan.

#include "StatsStore.h"

#include "AtomicFile.h"
#include "CappedJson.h"
#include "DataFolder.h"
#include "JsonScanner.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <chrono>
#include <cmath>
#include <limits>

namespace StatsStore {

namespace {

// The bytes of entry `i` (without its separator and indentation) in `text`: the kept text, or
// while it is pending, the file's version that was scanned.
QByteArrayView entryBytes(const Cache &c, QByteArrayView text, size_t i)
{
    if (c.textPending && !c.sourceElements.empty()) {
        const JsonScanner::Span &element = c.sourceElements[i];
        return text.sliced(element.begin, element.end - element.begin);
    }
    qsizetype start = i == 0 ? c.headerEnd : c.entryEnds[i - 1];
    const qsizetype end = c.entryEnds[i];
    const char *data = text.data();
    while (start < end && data[start] != '{')
        ++start;  // ",\n" and the indentation
    return QByteArrayView(data + start, end - start);
}

json defaultDocument()
{
    return json{{"total_words", 0}, {"total_sessions", 0}, {"total_duration_secs", 0.0},
                {"daily", json::object()}, {"history", json::array()}};
}

constexpr char historyOpening[] = "{\n    \"history\": [";

// The first `size` bytes of the file, when the file is still the version `identity`.
std::optional<QByteArray> readPrefix(const QString &path, const FileIdentity &identity, qsizetype size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(identityOf(st) == identity) || st.st_size < size) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray text(size, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, text.data() + done, size_t(size - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    if (done < size)
        return std::nullopt;
    return text;
}

// A file modified within the last second could be modified again in place within the same
// timestamp tick with the same size, which its identity would not show; such a version is used
// but not trusted, so the next operation reads the file again.
bool isRacy(const FileIdentity &identity)
{
    if (!identity.exists)
        return false;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const qint64 nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    return identity.mtimeNs + 1'000'000'000 > nowNs;
}

// The kept text of a history in another layout: its elements, from `file`, behind our opening.
QByteArray historyText(const Cache &c, QByteArrayView file)
{
    QByteArray text(historyOpening);
    text.reserve(historyEnd(c));  // one allocation: growing a text this long would copy it often
    for (const JsonScanner::Span &element : c.sourceElements) {
        text += text.size() == c.headerEnd ? "\n        " : ",\n        ";
        text.append(file.data() + element.begin, element.end - element.begin);
    }
    return text;
}

} // namespace

Store &store()
{
    static Store instance;
    return instance;
}

QDateTime nowLocked(const Store &s)
{
    return s.clock ? s.clock() : QDateTime::currentDateTime();
}

// ---- typed member access --------------------------------------------------------------------

const json *member(const json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<qint64> wholeNumber(const json *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        if (v > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number_float()) {
        const double v = value->get<double>();
        if (std::isfinite(v) && v == std::trunc(v) && v >= -9.2233720368547758e18 && v < 9.2233720368547758e18)
            return qint64(v);
    }
    return std::nullopt;
}

qint64 countOf(const json &object, const char *key)
{
    return wholeNumber(member(object, key)).value_or(0);
}

double numberOf(const json &object, const char *key)
{
    const json *value = member(object, key);
    return value && value->is_number() ? value->get<double>() : 0.0;
}

std::optional<QString> stringOf(const json &object, const char *key)
{
    const json *value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string &>());
}

bool isObjectOfObjects(const json &value)
{
    return value.is_object()
        && std::all_of(value.begin(), value.end(), [](const json &v) { return v.is_object(); });
}

bool isArrayOfObjects(const json &value)
{
    return value.is_array()
        && std::all_of(value.begin(), value.end(), [](const json &v) { return v.is_object(); });
}

const json *dailyOf(const Cache &c)
{
    const json *daily = member(c.doc, "daily");
    return daily && !c.flaws.dailyMalformed ? daily : nullptr;
}

size_t historySize(const Cache &c)
{
    return c.historyKept ? c.entryEnds.size() + c.added.size() : 0;
}

qsizetype historyEnd(const Cache &c)
{
    return c.entryEnds.empty() ? c.headerEnd : c.entryEnds.back();
}

json entryAt(const Cache &c, size_t i, QByteArrayView text)
{
    const size_t inFile = c.entryEnds.size();
    const QByteArrayView bytes = i < inFile ? entryBytes(c, text.isNull() ? QByteArrayView(c.text) : text, i)
                                            : QByteArrayView(c.added[i - inFile].data(), qsizetype(c.added[i - inFile].size()));
    json element = json::parse(bytes.data(), bytes.data() + bytes.size(), nullptr, false);
    if (!element.is_object())
        return json::object();
    if (c.markedSynced.contains(i))
        element["synced"] = true;
    return element;
}

const json *bucketOf(const Cache &c, const QString &key)
{
    const json *daily = dailyOf(c);
    return daily ? member(*daily, key.toStdString().c_str()) : nullptr;
}

QString dayKeyOf(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// ---- reading --------------------------------------------------------------------------------

FileIdentity identityOf(const struct stat &st)
{
    FileIdentity identity;
    identity.exists = true;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    identity.mtimeNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return identity;
}

FileIdentity identityOf(const QString &path, int *error)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        *error = errno;
        return FileIdentity();
    }
    *error = 0;
    return identityOf(st);
}

FileMapping::~FileMapping()
{
    if (data_)
        ::munmap(data_, size_);
}

bool FileMapping::map(const QString &path, qsizetype maxBytes, FileIdentity *identity, bool *missing, QString *problem)
{
    *missing = false;
    // Non-blocking and regular files only, as CappedJson::readBytes opens a store's file:
    // a FIFO in the file's place must not hold the program.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *missing = errno == ENOENT;
        *problem = qt_error_string(errno);
        return false;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *problem = QStringLiteral("not a regular file");
        ::close(fd);
        return false;
    }
    if (st.st_size > maxBytes) {
        *problem = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        ::close(fd);
        return false;
    }
    *identity = identityOf(st);
    size_ = size_t(st.st_size);
    if (size_ > 0) {
        void *data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data != MAP_FAILED) {
            data_ = static_cast<char *>(data);
            ::madvise(data_, size_, MADV_SEQUENTIAL);
        } else if (!readInto(fd, problem)) {
            // A file system that cannot map files is read as on any other.
            size_ = 0;
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

bool FileMapping::readInto(int fd, QString *problem)
{
    copy_ = QByteArray(qsizetype(size_), Qt::Uninitialized);
    size_t done = 0;
    while (done < size_) {
        const ssize_t n = ::pread(fd, copy_.data() + done, size_ - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *problem = qt_error_string(errno);
            return false;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    copy_.truncate(qsizetype(done));
    return true;
}

void resetHistory(Cache &c)
{
    c.historyKept = false;
    c.textPending = false;
    c.sourceElements = {};
    c.text = QByteArray();
    c.headerEnd = 0;
    c.entryEnds = {};
    c.syncStates = {};
    c.added = {};
    c.markedSynced = {};
}

void startHistory(Cache &c)
{
    resetHistory(c);
    c.historyKept = true;
    c.text = QByteArray(historyOpening);
    c.headerEnd = c.text.size();
}

// The file's version `identity` read into the cache (its history's text left pending).
static void loadFile(Cache &c, const FileIdentity &identity, int error)
{
    const QString path = Stats::filePath();
    resetHistory(c);
    c.journal = JournalView();
    c.valid = true;
    c.identity = identity;
    c.trusted = !isRacy(identity);
    c.flaws = {};
    c.journalAsideTried = false;
    c.doc = defaultDocument();
    c.doc.erase("history");

    if (!identity.exists) {
        if (error != ENOENT)
            c.flaws.unreadable = QStringLiteral("cannot be examined: %1").arg(qt_error_string(error));
        startHistory(c);
        return;
    }
    bool missing = false;
    QString problem;
    FileMapping buffer;
    if (!buffer.map(path, maxFileBytes, &c.identity, &missing, &problem)) {
        // Gone between the two looks: no file, as above.
        if (!missing)
            c.flaws.unreadable = QStringLiteral("cannot be read: %1").arg(problem);
        startHistory(c);
        return;
    }
    JsonScanner::Document scan;
    const QByteArrayView bytes = buffer.view();
    if (!JsonScanner::scanObject(bytes, CappedJson::kDefaultMaxDepth, "history", scan, &problem)) {
        c.flaws.unreadable = problem.startsWith(u"not valid JSON (not a JSON object)")
                                 ? QStringLiteral("not a JSON object")
                                 : problem;
        startHistory(c);
        return;
    }
    c.doc = json::object();
    const char *data = bytes.data();
    for (const JsonScanner::Member &m : scan.members) {
        if (m.key == "history" && scan.arrayFound && scan.arrayOfObjects)
            continue;
        // Later members of the same name replace earlier ones, as in a parsed document.
        c.doc[m.key] = json::parse(data + m.value.begin, data + m.value.end, nullptr, false);
    }
    if (const json *daily = member(c.doc, "daily"))
        c.flaws.dailyMalformed = !isObjectOfObjects(*daily);
    if (const json *history = member(c.doc, "history"))
        c.flaws.historyMalformed = !isArrayOfObjects(*history);
    if (!(scan.arrayFound && scan.arrayOfObjects))
        return;

    // The history as text in our layout. A file we wrote already has it: its bytes are kept
    // as they are; any other layout gets the entries copied behind a history-first opening.
    // Either way the text is read when first needed (ensureText); here only its positions.
    c.historyKept = true;
    c.textPending = true;
    const qsizetype openingSize = qsizetype(sizeof(historyOpening) - 1);
    const bool ourLayout = !scan.members.empty() && scan.members.front().key == "history"
        && bytes.startsWith(historyOpening)
        && (scan.elements.empty() || scan.elements.front().begin > openingSize);
    c.headerEnd = openingSize;
    c.entryEnds.reserve(scan.elements.size());
    c.syncStates.assign(scan.elements.size(), SyncState::Unknown);
    if (ourLayout) {
        for (const JsonScanner::Span &element : scan.elements)
            c.entryEnds.push_back(element.end);
    } else {
        qsizetype end = openingSize;
        for (const JsonScanner::Span &element : scan.elements) {
            end += (c.entryEnds.empty() ? 9 : 10) + element.end - element.begin;  // separator and indentation
            c.entryEnds.push_back(end);
        }
        c.sourceElements = std::move(scan.elements);
    }
}

// What was read and cannot be used as it is, set aside or kept at once (see ensureLoaded).
static void settleFlaws(Store &s)
{
    Cache &c = s.cache;
    const QString path = Stats::filePath();
    const bool fileUnusable = c.identity.exists && !c.flaws.unreadable.isEmpty() && !c.flaws.asideTried;
    const bool filePartly = c.identity.exists && c.flaws.unreadable.isEmpty() && !c.flaws.partKept
        && (c.flaws.dailyMalformed || c.flaws.historyMalformed);
    const bool journalFlawed = (!c.journalObstacle.isEmpty() && !c.journalAsideTried) || c.journal.foreign
        || c.journal.damaged > c.journal.damageKept;
    if (!fileUnusable && !filePartly && !journalFlawed)
        return;
    std::optional<FileLock> fileLock;
    if (!s.changing) {
        fileLock.emplace(path, 0);
        if (!fileLock->locked())
            return;
    }
    // Only what was read is set aside: a version another process wrote since is read first.
    int error = 0;
    if ((fileUnusable || filePartly) && !(identityOf(path, &error) == c.identity)) {
        c.trusted = false;
        return;
    }
    if (c.journal.exists) {
        const FileIdentity journal = identityOf(journalPath(), &error);
        if (!journal.exists || journal.device != c.journal.device || journal.inode != c.journal.inode) {
            c.trusted = false;
            return;
        }
    }

    if (!c.journalObstacle.isEmpty() && !c.journalAsideTried) {
        // A folder in the journal's place, or a journal that cannot be opened: no dictation can
        // be added to it, and what it may hold cannot be read.
        struct stat st = {};
        if (::lstat(QFile::encodeName(journalPath()).constData(), &st) == 0
            && AtomicFile::moveAside(journalPath(), c.journalObstacle).isEmpty())
            c.journalAsideTried = true;
        else
            c.journalObstacle.clear();
    }
    if (c.journal.foreign) {
        // Dictations recorded on a file that another program has since replaced: they cannot
        // be told apart from what the new file holds, so they are kept aside for the user.
        AtomicFile::moveAside(journalPath(), QStringLiteral("it continues another version of %1").arg(path),
                              SetAsideFiles::StillUsed::Nothing, SetAsideFiles::Cause::ContinuesAnotherVersion);
        c.journal = JournalView();
    } else if (c.journal.exists && c.journal.damaged > c.journal.damageKept) {
        // The lines that could be read are used; the journal as it is goes aside with a copy
        // when it is folded (the copy is the journal itself until then).
        if (AtomicFile::keptCopyOf(journalPath()).isEmpty())
            AtomicFile::keepCopy(journalPath(), QStringLiteral("%1 damaged lines were skipped").arg(c.journal.damaged));
        c.journal.damageKept = c.journal.damaged;
    }

    if (fileUnusable) {
        if (AtomicFile::moveAside(path, c.flaws.unreadable).isEmpty()) {
            c.flaws.asideTried = true;
            return;
        }
        c.identity = FileIdentity();
        c.trusted = true;
        c.flaws.unreadable.clear();
        // A journal that continued that version is in memory, on an empty start: written whole
        // now, so that its dictations stay when the journal is no longer that file's.
        if (c.journal.exists && !c.journal.folded)
            writeWhole(s, {});
    } else if (filePartly) {
        c.flaws.partKept = true;
        if (AtomicFile::keptCopyOf(path).isEmpty())
            AtomicFile::keepCopy(path, c.flaws.historyMalformed ? historyFlaw() : dailyFlaw());
    }
}

void ensureLoaded(Store &s)
{
    Cache &c = s.cache;
    int error = 0;
    const FileIdentity identity = identityOf(Stats::filePath(), &error);
    if (!(c.valid && c.trusted && identity == c.identity && followJournal(c, false))) {
        loadFile(c, identity, error);
        followJournal(c, true);
    }
    settleFlaws(s);
}

bool loadText(Cache &c)
{
    if (!c.textPending)
        return true;
    if (c.entryEnds.empty()) {
        c.text = QByteArray(historyOpening);
        c.textPending = false;
        c.sourceElements = {};
        return true;
    }
    const bool ourLayout = c.sourceElements.empty();
    const qsizetype size = ourLayout ? historyEnd(c) : qsizetype(c.identity.size);
    std::optional<QByteArray> text = readPrefix(Stats::filePath(), c.identity, size);
    if (text && !ourLayout)
        text = historyText(c, *text);
    if (!text || !text->startsWith(historyOpening) || text->size() != historyEnd(c))
        return false;
    c.text = *std::move(text);
    c.textPending = false;
    c.sourceElements = {};
    return true;
}

bool ensureText(Store &s)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (loadText(s.cache))
            return true;
        s.cache.valid = false;
        ensureLoaded(s);
    }
    return !s.cache.textPending;
}

FileChange::FileChange(Store &s, bool createFolder, bool withText)
    : store_(s)
    , lock_(s.mutex)
    , fileLock_(pathAfterFolder(createFolder))
{
    s.changing = true;
    ensureLoaded(s);
    tidyJournal(s.cache);
    ready_ = !withText || ensureText(s);
}

FileChange::~FileChange()
{
    store_.changing = false;
}

QString FileChange::pathAfterFolder(bool createFolder)
{
    if (createFolder)
        DataFolder::ensureDataFolder();
    return Stats::filePath();
}

std::optional<HistoryEntry> toHistoryEntry(const json &element)
{
    auto ts = stringOf(element, "ts");
    auto preview = stringOf(element, "text_preview");
    if (!ts || !preview)
        return std::nullopt;
    HistoryEntry entry;
    entry.ts = *ts;
    entry.words = countOf(element, "words");
    entry.wpm = numberOf(element, "wpm");
    entry.duration = numberOf(element, "duration");
    entry.fullText = stringOf(element, "full_text").value_or(*preview);
    entry.textPreview = *std::move(preview);
    return entry;
}

void ensureSyncStates(Cache &c)
{
    for (size_t i = 0; i < c.syncStates.size(); ++i) {
        if (c.syncStates[i] != SyncState::Unknown)
            continue;
        const json element = entryAt(c, i);
        const json *synced = member(element, "synced");
        if (!element.contains("entry_id"))
            c.syncStates[i] = SyncState::NoId;
        else if (synced && synced->is_boolean() && synced->get<bool>())
            c.syncStates[i] = SyncState::Synced;
        else
            c.syncStates[i] = SyncState::Unsynced;
    }
}

} // namespace StatsStore

using namespace StatsStore;

namespace Stats {

QString filePath()
{
    static const QString path = DataFolder::filePath(QStringLiteral("stats.json"));
    return path;
}

QString dayKey(const QDateTime &date)
{
    return dayKeyOf(date.toLocalTime().date());
}

void setClock(std::function<QDateTime()> clock)
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    s.clock = std::move(clock);
}

} // namespace Stats
