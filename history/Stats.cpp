#include "Stats.h"

#include "AtomicFile.h"
#include "CappedJson.h"
#include "Config.h"
#include "DataFolder.h"
#include "FileLock.h"
#include "Graphemes.h"
#include "InternetDateTime.h"
#include "JsonScanner.h"

#include <QByteArrayView>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <set>

using json = nlohmann::json;

namespace {

constexpr int previewLength = 80;        // user-perceived characters
constexpr double typingWordsPerMinute = 40;
// About half a million dictations; a larger file is not one this program wrote.
constexpr qsizetype maxFileBytes = 256 * 1024 * 1024;

// What identifies one version of the file on disk. Every save goes through a rename, so each of
// our writes gives a new inode; an in-place edit by another program changes size or mtime.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;

    bool operator==(const FileIdentity &) const = default;
};

// Why the contents in memory differ from what the file held, so that a save which would
// replace unreadable or malformed data first moves the file aside instead of destroying it.
struct Flaws {
    QString unreadable;      // the whole file could not be used; empty when it could
    bool dailyMalformed = false;
    bool historyMalformed = false;
};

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
    std::vector<SyncState> syncStates;  // per entry; Unknown until first needed
};

using Stats::ServerStats;

struct Store {
    std::mutex mutex;
    std::function<QDateTime()> clock;
    std::optional<ServerStats> server;
    Cache cache;
};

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

// A count is taken only when it is a whole number that fits a signed 64-bit integer.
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

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// words / seconds * 60 truncated toward zero; 0 without a positive duration or when the
// figure does not fit (only possible with a hand-edited file or reply).
qint64 wordsPerMinute(qint64 words, double seconds)
{
    if (!(seconds > 0))
        return 0;
    const double wpm = double(words) / seconds * 60.0;
    if (!std::isfinite(wpm) || wpm >= 9.2233720368547758e18 || wpm <= -9.2233720368547758e18)
        return 0;
    return qint64(wpm);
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

// "daily" when it is usable (an object of objects), else null.
const json *dailyOf(const Cache &c)
{
    const json *daily = member(c.doc, "daily");
    return daily && !c.flaws.dailyMalformed ? daily : nullptr;
}

size_t historySize(const Cache &c)
{
    return c.historyKept ? c.entryEnds.size() : 0;
}

qsizetype historyEnd(const Cache &c)
{
    return c.entryEnds.empty() ? c.headerEnd : c.entryEnds.back();
}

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

// Entry `i` parsed; it was checked when the file was read (or written by us), so it parses.
json entryAt(const Cache &c, size_t i, QByteArrayView text = {})
{
    const QByteArrayView bytes = entryBytes(c, text.isNull() ? QByteArrayView(c.text) : text, i);
    json element = json::parse(bytes.data(), bytes.data() + bytes.size(), nullptr, false);
    return element.is_object() ? element : json::object();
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

QString newEntryId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// ---- reading --------------------------------------------------------------------------------

json defaultDocument()
{
    return json{{"total_words", 0}, {"total_sessions", 0}, {"total_duration_secs", 0.0},
                {"daily", json::object()}, {"history", json::array()}};
}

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

constexpr char historyOpening[] = "{\n    \"history\": [";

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
    ~FileMapping()
    {
        if (data_)
            ::munmap(data_, size_);
    }

    // False with `problem` set when the file cannot be read or is larger than `maxBytes`;
    // `missing` when there is no file. `identity` is the version mapped.
    bool map(const QString &path, qsizetype maxBytes, FileIdentity *identity, bool *missing, QString *problem)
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

    QByteArrayView view() const
    {
        return data_ ? QByteArrayView(data_, qsizetype(size_)) : QByteArrayView(copy_);
    }

private:
    bool readInto(int fd, QString *problem)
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

    QByteArray copy_;   // the file's bytes where it could not be mapped
    char *data_ = nullptr;
    size_t size_ = 0;
};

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

void resetHistory(Cache &c)
{
    c.historyKept = false;
    c.textPending = false;
    c.sourceElements = {};
    c.text = QByteArray();
    c.headerEnd = 0;
    c.entryEnds = {};
    c.syncStates = {};
}

// A new, empty kept history.
void startHistory(Cache &c)
{
    resetHistory(c);
    c.historyKept = true;
    c.text = QByteArray(historyOpening);
    c.headerEnd = c.text.size();
}

// Brings the cache up to date with the file; afterwards c.doc is always a JSON object.
void ensureLoaded(Store &s)
{
    Cache &c = s.cache;
    const QString path = Stats::filePath();
    int error = 0;
    const FileIdentity identity = identityOf(path, &error);
    if (c.valid && c.trusted && identity == c.identity)
        return;

    resetHistory(c);
    c.valid = true;
    c.identity = identity;
    c.trusted = !isRacy(identity);
    c.flaws = {};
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

// Reads the kept history's text when it is still pending. False when the file changed in
// place since it was scanned and could not be read again consistently: the operation then
// leaves the file alone.
bool ensureText(Store &s)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        Cache &c = s.cache;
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
        if (text && text->startsWith(historyOpening) && text->size() == historyEnd(c)) {
            c.text = *std::move(text);
            c.textPending = false;
            c.sourceElements = {};
            return true;
        }
        c.valid = false;
        ensureLoaded(s);
    }
    return !s.cache.textPending;
}

// What every change of the file holds for its whole length, taken in this order: the store's
// mutex, the data folder (only when the change may create the file), the lock other processes
// honour, and the file loaded with its text. A change goes ahead only when `ready()`.
class FileChange final
{
public:
    FileChange(Store &s, bool createFolder)
        : lock_(s.mutex)
        , fileLock_(pathAfterFolder(createFolder))
    {
        ensureLoaded(s);
        ready_ = ensureText(s);
    }

    bool ready() const { return ready_; }

private:
    static QString pathAfterFolder(bool createFolder)
    {
        if (createFolder)
            DataFolder::ensureDataFolder();
        return Stats::filePath();
    }

    std::lock_guard<std::mutex> lock_;
    FileLock fileLock_;
    bool ready_ = false;
};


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

// Learns which entries still wait for the sync (parsing each entry once per file version).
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

// ---- writing --------------------------------------------------------------------------------

std::string indented(const std::string &text, size_t spaces)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    const std::string newline = "\n" + std::string(spaces, ' ');
    for (const char ch : text) {
        if (ch == '\n')
            out += newline;
        else
            out += ch;
    }
    return out;
}

// Pretty-printed JSON; strings from a file may hold invalid UTF-8, which is replaced rather
// than failing the save.
std::string pretty(const json &value)
{
    return value.dump(4, ' ', false, json::error_handler_t::replace);
}

std::string entryText(const json &element)
{
    return "        " + indented(pretty(element), 8);
}

void appendEntryText(Cache &c, const json &element, SyncState state)
{
    c.text.resize(historyEnd(c));
    c.text += c.entryEnds.empty() ? "\n" : ",\n";
    const std::string entry = entryText(element);
    c.text.append(entry.data(), qsizetype(entry.size()));
    c.entryEnds.push_back(c.text.size());
    c.syncStates.push_back(state);
}

// Serialises again the history entries at the indexes of `changed` (ascending), copying the
// others.
void replaceEntryTexts(Cache &c, const std::vector<std::pair<size_t, json>> &changed)
{
    if (!c.historyKept || changed.empty())
        return;
    QByteArray out;
    out.reserve(c.text.size() + qsizetype(changed.size()) * 16);
    out.append(c.text.constData(), c.headerEnd);
    std::vector<qsizetype> ends;
    ends.reserve(c.entryEnds.size());
    qsizetype start = c.headerEnd;
    auto next = changed.begin();
    for (size_t i = 0; i < c.entryEnds.size(); ++i) {
        if (next != changed.end() && next->first == i) {
            out += i == 0 ? "\n" : ",\n";
            const std::string entry = entryText(next->second);
            out.append(entry.data(), qsizetype(entry.size()));
            ++next;
        } else {
            out.append(c.text.constData() + start, c.entryEnds[i] - start);
        }
        start = c.entryEnds[i];
        ends.push_back(out.size());
    }
    c.text = std::move(out);
    c.entryEnds = std::move(ends);
}

// The whole document pretty-printed (four spaces per level, one member per line) into c.text.
// A usable history comes first and is taken from the kept text; the other members follow.
void serialise(Cache &c)
{
    const bool keptHistory = c.historyKept;
    bool first = true;
    if (keptHistory) {
        c.text.resize(historyEnd(c));
        c.text += c.entryEnds.empty() ? "]" : "\n    ]";
        first = false;
    } else {
        resetHistory(c);
        c.text = "{";
    }
    for (auto it = c.doc.begin(); it != c.doc.end(); ++it) {
        c.text += first ? "\n    " : ",\n    ";
        first = false;
        c.text += json(it.key()).dump(-1, ' ', false, json::error_handler_t::replace);
        c.text += ": ";
        const std::string value = indented(pretty(it.value()), 4);
        c.text.append(value.data(), qsizetype(value.size()));
    }
    c.text += "\n}\n";
}

// Writes the document. When the save replaces something that could not be used (an unreadable
// file, a malformed "daily" or "history"), the old file is first moved aside, so that the
// replaced data survives in "stats.json.bad". A failure leaves the old file and drops the
// cache, so that the next operation reads the file again.
void save(Store &s, const QString &replacedFlaw)
{
    Cache &c = s.cache;
    const QString path = Stats::filePath();
    DataFolder::ensureDataFolder();
    try {
        serialise(c);
    } catch (const std::exception &) {
        c = Cache();
        return;
    }
    if (!replacedFlaw.isEmpty() && c.identity.exists) {
        // A malformed "daily" or "history" loses only that part; the rest is written back.
        AtomicFile::moveAside(path, replacedFlaw,
                              replacedFlaw == c.flaws.unreadable ? SetAsideFiles::StillUsed::Nothing
                                                                 : SetAsideFiles::StillUsed::TheReadableRest);
    }
    if (!AtomicFile::write(path, c.text)) {
        c = Cache();
        return;
    }
    int error = 0;
    c.identity = identityOf(path, &error);
    c.trusted = c.identity.exists;
    c.flaws.unreadable.clear();
}

QString historyFlaw()
{
    return QStringLiteral("\"history\" is not an array of objects");
}

QString dailyFlaw()
{
    return QStringLiteral("\"daily\" is not an object of objects");
}

// A history that was missing or malformed starts again empty before an entry changes it;
// a malformed one is reported through `flaw` unless an earlier flaw already is.
void restartLostHistory(Cache &c, QString &flaw)
{
    if (c.historyKept)
        return;
    if (c.flaws.historyMalformed && flaw.isEmpty())
        flaw = historyFlaw();
    c.doc.erase("history");
    c.flaws.historyMalformed = false;
    startHistory(c);
}

// ---- recording ------------------------------------------------------------------------------

double roundTo(double value, double scale)
{
    return std::round(value * scale) / scale;
}

void recordEntry(const QString &text, double durationSecs, std::optional<qint64> meetingSegments)
{
    // A non-finite duration would be written as null and wipe the stored total.
    if (!std::isfinite(durationSecs))
        durationSecs = 0;
    const bool historyEnabled = Config::shared().historyEnabled();
    const qint64 words = Stats::countWords(text);

    Store &s = store();
    FileChange change(s, true);
    if (!change.ready())
        return;
    Cache &c = s.cache;
    const QDateTime now = nowLocked(s);
    json &doc = c.doc;

    QString flaw = c.flaws.unreadable;
    doc["total_words"] = saturatingAdd(countOf(doc, "total_words"), words);
    doc["total_sessions"] = saturatingAdd(countOf(doc, "total_sessions"), 1);
    doc["total_duration_secs"] = numberOf(doc, "total_duration_secs") + durationSecs;

    if (!dailyOf(c)) {
        if (c.flaws.dailyMalformed && flaw.isEmpty())
            flaw = dailyFlaw();
        doc["daily"] = json::object();
        c.flaws.dailyMalformed = false;
    }
    json &bucket = doc["daily"][Stats::dayKey(now).toStdString()];
    if (!bucket.is_object())
        bucket = json{{"words", 0}, {"sessions", 0}, {"duration", 0}};
    bucket["words"] = saturatingAdd(countOf(bucket, "words"), words);
    bucket["sessions"] = saturatingAdd(countOf(bucket, "sessions"), 1);
    bucket["duration"] = numberOf(bucket, "duration") + durationSecs;

    if (historyEnabled) {
        restartLostHistory(c, flaw);
        QDateTime ts = now.toUTC();
        ts.setTime(QTime(ts.time().hour(), ts.time().minute(), ts.time().second()));
        json entry = {
            {"entry_id", newEntryId().toStdString()},
            {"ts", ts.toString(Qt::ISODate).toStdString()},
            {"words", words},
            {"wpm", durationSecs > 0 ? roundTo(double(words) / durationSecs * 60.0, 10) : 0.0},
            {"duration", roundTo(durationSecs, 100)},
            {"synced", false},
        };
        if (meetingSegments) {
            entry["text_preview"] = QStringLiteral("Meeting — %1 segments, %2 words")
                                        .arg(*meetingSegments)
                                        .arg(words)
                                        .toStdString();
            entry["type"] = "meeting";
        } else {
            entry["text_preview"] = Graphemes::firstCharacters(text, previewLength).toStdString();
            entry["full_text"] = text.toStdString();
        }
        appendEntryText(c, entry, SyncState::Unsynced);
    }
    save(s, flaw);
}

// ---- memory recall --------------------------------------------------------------------------

// Medium date and short time in the user's locale and the local time zone ("Mar 1, 2025,
// 9:30 AM" in English). The time zone is applied by Qt; ICU formats the wall-clock time.
class DateTexts
{
public:
    DateTexts()
    {
        QString name = QLocale().name();
        if (name == u"C")
            name = QStringLiteral("en_US_POSIX");
        format_.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort,
                                                              icu::Locale(name.toLatin1().constData())));
        if (format_)
            format_->adoptTimeZone(icu::TimeZone::createTimeZone("Etc/UTC"));
    }

    QString text(const QDateTime &moment) const
    {
        const QDateTime local = moment.toLocalTime();
        if (!format_)
            return QLocale().toString(local, QLocale::ShortFormat);
        const QDateTime wallClock(local.date(), local.time(), Qt::UTC);
        icu::UnicodeString out;
        format_->format(UDate(wallClock.toMSecsSinceEpoch()), out);
        return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
    }

private:
    std::unique_ptr<icu::DateFormat> format_;
};

std::optional<QDateTime> recallCutoff(const QString &query, const QDateTime &now)
{
    const QString q = query.toLower();
    const QDateTime local = now.toLocalTime();
    QDateTime cutoff;
    if (q.contains(u"today"))
        cutoff = local.date().startOfDay();
    else if (q.contains(u"yesterday"))
        cutoff = local.date().addDays(-1).startOfDay();
    else if (q.contains(u"last week") || q.contains(u"this week"))
        cutoff = local.addDays(-7);
    else if (q.contains(u"last month") || q.contains(u"this month"))
        cutoff = local.addMonths(-1);
    else
        return std::nullopt;
    return cutoff.isValid() ? std::optional(cutoff) : std::nullopt;
}

} // namespace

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

qint64 countWords(const QString &text)
{
    const bool blank = std::all_of(text.begin(), text.end(), [](QChar ch) {
        return ch == u'\t' || ch.category() == QChar::Separator_Space;
    });
    if (blank)
        return 0;
    qint64 count = 0;
    bool inWord = false;
    for (const QChar ch : text) {
        if (ch == u' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

void setClock(std::function<QDateTime()> clock)
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    s.clock = std::move(clock);
}

void record(const QString &text, double durationSecs)
{
    recordEntry(text, durationSecs, std::nullopt);
}

void recordMeeting(const QString &text, double durationSecs, qint64 segmentCount)
{
    recordEntry(text, durationSecs, segmentCount);
}

TodayStats today()
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    ensureLoaded(s);
    TodayStats result;
    if (const json *bucket = bucketOf(s.cache, dayKey(nowLocked(s)))) {
        result.words = countOf(*bucket, "words");
        result.sessions = countOf(*bucket, "sessions");
        result.duration = numberOf(*bucket, "duration");
        result.avgWPM = wordsPerMinute(result.words, result.duration);
    }
    return result;
}

std::vector<Day> days(const QDateTime &endingOn)
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    ensureLoaded(s);
    const QDate last = endingOn.toLocalTime().date();
    std::vector<Day> result;
    for (int i = 6; i >= 0; --i) {
        const QDate date = last.addDays(-i);
        if (!date.isValid())
            continue;
        Day day{date.startOfDay(), 0, 0};
        if (const json *bucket = bucketOf(s.cache, dayKeyOf(date))) {
            day.words = countOf(*bucket, "words");
            day.duration = numberOf(*bucket, "duration");
        }
        result.push_back(day);
    }
    return result;
}

qint64 streak(const QDateTime &date)
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    ensureLoaded(s);
    const auto sessionsOn = [&](const QDate &day) -> std::optional<qint64> {
        const json *bucket = bucketOf(s.cache, dayKeyOf(day));
        return bucket ? wholeNumber(member(*bucket, "sessions")) : std::nullopt;
    };
    QDate day = date.toLocalTime().date();
    if (sessionsOn(day).value_or(0) == 0)
        day = day.addDays(-1);
    qint64 count = 0;
    while (day.isValid()) {
        const auto sessions = sessionsOn(day);
        if (!sessions || *sessions < 1)
            break;
        ++count;
        day = day.addDays(-1);
    }
    return count;
}

double minutesSaved(const std::vector<Day> &days)
{
    double words = 0;
    double seconds = 0;
    for (const Day &day : days) {
        words += double(day.words);
        seconds += day.duration;
    }
    const double minutes = words / typingWordsPerMinute - seconds / 60.0;
    return minutes > 0 ? minutes : 0;
}

Summary summary()
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    ensureLoaded(s);
    const json &doc = s.cache.doc;
    const qint64 words = countOf(doc, "total_words");
    const double seconds = numberOf(doc, "total_duration_secs");
    const json *daily = member(doc, "daily");
    return Summary{
        .totalWords = words,
        .totalSessions = countOf(doc, "total_sessions"),
        .totalMinutes = seconds / 60.0,
        .averageWPM = wordsPerMinute(words, seconds),
        .daysActive = daily && daily->is_object() ? qint64(daily->size()) : 0,
    };
}

QString timeSavedText(const TodayStats &today)
{
    const double minutes = double(today.words) / typingWordsPerMinute - today.duration / 60.0;
    if (!(minutes > 0))
        return QStringLiteral("0 min");
    if (minutes >= 60)
        return QString::asprintf("%.1f hrs", minutes / 60.0);
    if (minutes < 1)
        return QStringLiteral("0 min");
    return QStringLiteral("%1 min").arg(qint64(minutes));
}

QString totalTimeSavedText(const Summary &summary)
{
    const double minutes = double(summary.totalWords) / typingWordsPerMinute - summary.totalMinutes;
    if (!(minutes > 0))
        return QStringLiteral("0 min");
    if (minutes >= 1440)
        return QString::asprintf("%.1f days", minutes / 1440.0);
    if (minutes >= 60)
        return QString::asprintf("%.1f hrs", minutes / 60.0);
    if (minutes < 1)
        return QStringLiteral("0 min");
    return QStringLiteral("%1 min").arg(qint64(minutes));
}

std::vector<HistoryEntry> history()
{
    return history(std::numeric_limits<size_t>::max());
}

std::vector<HistoryEntry> history(size_t limit)
{
    std::vector<HistoryEntry> result;
    {
        Store &s = store();
        std::lock_guard lock(s.mutex);
        ensureLoaded(s);
        // Reading needs no copy of a pending text: the entries are parsed from the version of
        // the file that was scanned, mapped again.
        FileMapping mapping;
        QByteArrayView text;
        if (s.cache.textPending) {
            FileIdentity identity;
            bool missing = false;
            QString problem;
            if (mapping.map(Stats::filePath(), maxFileBytes, &identity, &missing, &problem)
                && identity == s.cache.identity)
                text = mapping.view();
            else if (!ensureText(s))
                return result;
        }
        const Cache &c = s.cache;
        const size_t count = historySize(c);
        result.reserve(std::min(count, limit));
        for (size_t i = count; i-- > 0 && result.size() < limit;) {
            if (auto entry = toHistoryEntry(entryAt(c, i, text)))
                result.push_back(*std::move(entry));
        }
    }
    // Fresh random version-4 identifiers, drawn in one go: one random call per entry would
    // dominate the cost of a long history.
    std::vector<quint32> random(result.size() * 4);
    QRandomGenerator::global()->fillRange(random.data(), qsizetype(random.size()));
    for (size_t i = 0; i < result.size(); ++i) {
        auto *bytes = reinterpret_cast<unsigned char *>(&random[i * 4]);
        bytes[6] = (bytes[6] & 0x0F) | 0x40;
        bytes[8] = (bytes[8] & 0x3F) | 0x80;
        result[i].id = QUuid::fromRfc4122(QByteArrayView(bytes, 16));
    }
    return result;
}

std::vector<json> unsyncedEntries()
{
    Store &s = store();
    // Without a data folder there is no file to change: none is made.
    FileChange change(s, false);
    if (!change.ready())
        return {};
    Cache &c = s.cache;
    ensureSyncStates(c);
    std::vector<std::pair<size_t, json>> changed;
    std::vector<json> result;
    for (size_t i = 0; i < historySize(c); ++i) {
        const SyncState state = c.syncStates[i];
        if (state == SyncState::Synced)
            continue;
        json element = entryAt(c, i);
        if (state == SyncState::NoId) {
            element["entry_id"] = newEntryId().toStdString();
            element["synced"] = false;
            c.syncStates[i] = SyncState::Unsynced;
            changed.emplace_back(i, element);
        }
        result.push_back(std::move(element));
    }
    if (!changed.empty()) {
        replaceEntryTexts(c, changed);
        save(s, c.flaws.unreadable);
    }
    return result;
}

void markSynced(const QSet<QString> &entryIds)
{
    Store &s = store();
    FileChange change(s, true);
    if (!change.ready())
        return;
    Cache &c = s.cache;
    QString flaw = c.flaws.unreadable;
    restartLostHistory(c, flaw);
    std::set<std::string> ids;
    for (const QString &id : entryIds)
        ids.insert(id.toStdString());
    ensureSyncStates(c);
    std::vector<std::pair<size_t, json>> changed;
    for (size_t i = 0; i < historySize(c); ++i) {
        // Entries already synced stay as they are; entries without an id cannot match.
        if (c.syncStates[i] != SyncState::Unsynced)
            continue;
        json element = entryAt(c, i);
        const json *id = member(element, "entry_id");
        if (!id || !id->is_string() || !ids.contains(id->get_ref<const std::string &>()))
            continue;
        element["synced"] = true;
        c.syncStates[i] = SyncState::Synced;
        changed.emplace_back(i, std::move(element));
    }
    replaceEntryTexts(c, changed);
    save(s, flaw);
}

void mergeRemote(const json &reply)
{
    ServerStats server;
    server.totalWords = countOf(reply, "total_words");
    server.totalSessions = countOf(reply, "total_sessions");
    server.totalDurationSecs = numberOf(reply, "total_duration_secs");
    server.daysActive = countOf(reply, "days_active");
    if (const json *history = member(reply, "history"); history && isArrayOfObjects(*history)) {
        server.history.reserve(history->size());
        for (const json &element : *history) {
            if (auto entry = toHistoryEntry(element)) {
                entry->id = QUuid::createUuid();
                server.history.push_back(*std::move(entry));
            }
        }
    }

    Store &s = store();
    std::lock_guard lock(s.mutex);
    server.day = dayKey(nowLocked(s));
    const json *daily = member(reply, "daily");
    if (daily && isObjectOfObjects(*daily)) {
        if (const json *bucket = member(*daily, server.day.toStdString().c_str())) {
            server.today.words = countOf(*bucket, "words");
            server.today.sessions = countOf(*bucket, "sessions");
            server.today.duration = numberOf(*bucket, "duration");
            server.today.avgWPM = wordsPerMinute(server.today.words, server.today.duration);
        }
    }
    s.server = std::move(server);
}

std::optional<TodayStats> serverToday()
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    if (!s.server || s.server->day != dayKey(nowLocked(s)))
        return std::nullopt;
    return s.server->today;
}

std::optional<ServerStats> serverStats()
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    return s.server;
}

std::optional<QString> memoryContext(const QString &query, int limit)
{
    const std::vector<HistoryEntry> entries = history();
    if (entries.empty())
        return std::nullopt;
    QDateTime now;
    {
        Store &s = store();
        std::lock_guard lock(s.mutex);
        now = nowLocked(s);
    }
    const std::optional<QDateTime> cutoff = recallCutoff(query, now);

    struct Kept {
        const HistoryEntry *entry;
        std::optional<QDateTime> moment;
    };
    std::vector<Kept> kept;
    const size_t wanted = size_t(std::max(limit, 0));
    bool anyPassed = false;
    for (const HistoryEntry &entry : entries) {
        if (entry.words < 3 || entry.fullText.contains(u"no matching entries found", Qt::CaseInsensitive))
            continue;
        const std::optional<QDateTime> moment = parseInternetDateTime(entry.ts);
        if (cutoff && moment && *moment < *cutoff)
            continue;
        anyPassed = true;
        if (kept.size() >= wanted)
            break;
        kept.push_back({&entry, moment});
    }
    if (!anyPassed)
        return std::nullopt;

    const DateTexts dates;
    QString text = QStringLiteral("Here are the user's %1 most recent dictation entries:\n\n").arg(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const QString date = kept[i].moment ? dates.text(*kept[i].moment) : kept[i].entry->ts;
        text += QStringLiteral("[%1] %2:\n").arg(i + 1).arg(date);
        text += kept[i].entry->fullText;
        text += QStringLiteral("\n\n");
    }
    return text;
}

} // namespace Stats
