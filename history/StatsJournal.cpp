// The statistics file's journal: the changes made since the file was last written whole, one
// checked line each (see JournalView in StatsStore.h).

#include "StatsStore.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "CappedJson.h"
#include "WriteAll.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace StatsStore {

namespace {

constexpr int kJournalVersion = 1;
// The journal is folded into the file once it is this share of the file's size: a recording
// then costs its own line plus, spread over the recordings between two folds, about this many
// times its line in whole-file writes, however long the history is.
constexpr qsizetype kFileShare = 8;

quint32 crc32(QByteArrayView bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : bytes)
        crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The name a journal gives a version of the file: its generation (the random name each whole
// write gives the file, kept in it as "generation") and its size, which every copy of the file
// keeps; null for "no file". A file without a generation (written by an earlier version, or by
// another program) is named by its size and modification time, which a copy that keeps times
// (cp -a, a restored backup) keeps too. Journals written before generations named their file by
// inode as well; no copy keeps an inode, so it is no longer compared.
json versionName(const FileIdentity &identity, const std::string &generation)
{
    if (!identity.exists)
        return nullptr;
    if (!generation.empty())
        return json{{"generation", generation}, {"size", std::int64_t(identity.size)}};
    return json{{"size", std::int64_t(identity.size)}, {"mtime_ns", identity.mtimeNs}};
}

bool isVersionName(const json &name)
{
    if (name.is_null())
        return true;
    const json *generation = member(name, "generation");
    return wholeNumber(member(name, "size"))
        && ((generation && generation->is_string()) || wholeNumber(member(name, "mtime_ns")));
}

// Whether `name` (a valid one) names the version `identity` whose generation is `generation`.
bool namesVersion(const json &name, const FileIdentity &identity, const std::string &generation)
{
    if (name.is_null() || !identity.exists)
        return name.is_null() && !identity.exists;
    if (wholeNumber(member(name, "size")) != qint64(identity.size))
        return false;
    if (const json *named = member(name, "generation"))
        return !generation.empty() && named->get_ref<const std::string &>() == generation;
    return wholeNumber(member(name, "mtime_ns")) == identity.mtimeNs;
}

// The object of one line (without its "\n"), when its check holds.
std::optional<json> decodeLine(QByteArrayView line)
{
    if (line.size() < 10 || line[8] != ' ')
        return std::nullopt;
    quint32 stated = 0;
    for (int i = 0; i < 8; ++i) {
        const char ch = line[i];
        const int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
        if (digit < 0)
            return std::nullopt;
        stated = stated << 4 | quint32(digit);
    }
    const QByteArrayView body = line.sliced(9);
    if (crc32(body) != stated)
        return std::nullopt;
    // Capped like the file: a line nested too deep would take the stack with it.
    std::optional<json> value = CappedJson::parse(body, {.maxBytes = maxFileBytes});
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

// The whole lines of `bytes`: those whose check holds, where the last of them ends, and how
// many failed their check before a good one (a failed line with none after it may be a line
// being written or torn: it is neither applied nor counted).
struct Lines {
    std::vector<json> records;
    qsizetype wholeEnd = 0;
    qsizetype damaged = 0;
};

Lines scanLines(QByteArrayView bytes)
{
    Lines lines;
    qsizetype failedSinceGood = 0;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        if (newline < 0)
            break;
        if (std::optional<json> record = decodeLine(bytes.sliced(start, newline - start))) {
            lines.records.push_back(*std::move(record));
            lines.damaged += failedSinceGood;
            failedSinceGood = 0;
            lines.wholeEnd = newline + 1;
        } else {
            ++failedSinceGood;
        }
        start = newline + 1;
    }
    return lines;
}

// The bytes of the journal from `from` to its end; nothing when it cannot be read or is far
// larger than any journal of ours (a fold comes at an eighth of the file).
std::optional<QByteArray> readFrom(int fd, qsizetype from, qsizetype size)
{
    if (size - from > maxFileBytes)
        return std::nullopt;
    QByteArray bytes(size - from, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(from + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

// Applies the records of a journal in order; what is not a record of ours counts as damaged.
void applyRecords(Cache &c, const std::vector<json> &records, size_t first)
{
    for (size_t i = first; i < records.size(); ++i) {
        const json &record = records[i];
        // A fold's note in a journal that continues the file as it is: that fold did not take
        // the file's place, and what follows the note continues the same file.
        if (record.contains("folded"))
            continue;
        bool applied = false;
        if (const json *recording = member(record, "record"))
            applied = applyRecording(c, *recording, true);
        else if (const json *marks = member(record, "synced"))
            applied = applySyncedMarks(c, *marks);
        if (!applied)
            ++c.journal.damaged;
    }
}

void logDamage(const Cache &c, qsizetype before)
{
    if (c.journal.damaged > before)
        appLog(QStringLiteral("[Murmo] ERROR: %1: %2 damaged lines skipped; the journal as it is is kept aside")
                   .arg(journalPath())
                   .arg(c.journal.damaged - before));
}

// Opens the journal for appending, first dropping what follows the last whole line (a line
// torn by a crash or a power cut). -1 when that cannot be done.
int openForAppend(const Cache &c)
{
    const int fd = ::open(QFile::encodeName(journalPath()).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || st.st_ino != c.journal.inode || st.st_dev != c.journal.device
        || st.st_size < c.journal.consumed) {
        ::close(fd);
        return -1;
    }
    if (st.st_size > c.journal.consumed) {
        if (::ftruncate(fd, off_t(c.journal.consumed)) != 0) {
            ::close(fd);
            return -1;
        }
        appLog(QStringLiteral("[Murmo] %1: dropped an unfinished last line (%2 bytes)")
                   .arg(journalPath())
                   .arg(qint64(st.st_size - c.journal.consumed)));
    }
    return fd;
}

bool appendLine(int fd, const QByteArray &line)
{
    return writeAll(fd, line) && ::fdatasync(fd) == 0;
}

} // namespace

QString journalPath()
{
    static const QString path = Stats::filePath() + QStringLiteral(".journal");
    return path;
}

QByteArray journalLine(const json &record)
{
    const std::string body = record.dump(-1, ' ', false, json::error_handler_t::replace);
    const QByteArrayView view(body.data(), qsizetype(body.size()));
    QByteArray line = QByteArray::number(crc32(view), 16).rightJustified(8, '0');
    line += ' ';
    line += view;
    line += '\n';
    return line;
}

std::string generationOf(const Cache &c)
{
    const json *generation = member(c.doc, "generation");
    return generation && generation->is_string() ? generation->get<std::string>() : std::string();
}

QByteArray journalHeader(const Cache &c)
{
    return journalLine(json{{"stats_journal", kJournalVersion}, {"base", versionName(c.identity, generationOf(c))}});
}

bool followJournal(Cache &c, bool afterFileLoad)
{
    const QByteArray path = QFile::encodeName(journalPath());
    c.journalObstacle.clear();
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT)
            c.journalObstacle = QStringLiteral("cannot be read: %1").arg(qt_error_string(errno));
        // Gone: only a fold removes it, and a fold replaces the file too.
        return afterFileLoad || !c.journal.exists;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        c.journalObstacle = QStringLiteral("not a regular file");
        ::close(fd);
        return afterFileLoad || !c.journal.exists;
    }
    const bool sameJournal = c.journal.exists && st.st_ino == c.journal.inode && st.st_dev == c.journal.device;
    if (!afterFileLoad && c.journal.exists && (!sameJournal || st.st_size < c.journal.consumed)) {
        ::close(fd);
        return false;
    }
    const bool fromStart = !sameJournal;
    const qsizetype from = fromStart ? 0 : c.journal.consumed;
    if (!fromStart && (st.st_size == from || c.journal.foreign || c.journal.folded)) {
        ::close(fd);
        return true;
    }
    const std::optional<QByteArray> bytes = readFrom(fd, from, qsizetype(st.st_size));
    ::close(fd);

    const qsizetype damagedBefore = fromStart ? 0 : c.journal.damaged;
    if (fromStart) {
        c.journal = JournalView();
        c.journal.exists = true;
        c.journal.device = st.st_dev;
        c.journal.inode = st.st_ino;
    }
    if (!bytes) {
        c.journal.foreign = fromStart;
        return true;
    }
    const Lines lines = scanLines(*bytes);
    c.journal.consumed = from + lines.wholeEnd;
    c.journal.damaged += lines.damaged;
    if (!fromStart) {
        applyRecords(c, lines.records, 0);
        logDamage(c, damagedBefore);
        return true;
    }

    // Whose journal it is: the first line names the version of the file it continues, and a
    // fold's note (the last line) the version that holds it.
    const json *base = lines.records.empty() ? nullptr : member(lines.records.front(), "base");
    const json *version = lines.records.empty() ? nullptr : member(lines.records.front(), "stats_journal");
    if (!version || *version != kJournalVersion || !base || !isVersionName(*base)) {
        c.journal.foreign = true;
        return true;
    }
    const std::string generation = generationOf(c);
    if (namesVersion(*base, c.identity, generation)) {
        applyRecords(c, lines.records, 1);
        logDamage(c, damagedBefore);
        return true;
    }
    const json *folded = member(lines.records.back(), "folded");
    if (folded && isVersionName(*folded) && namesVersion(*folded, c.identity, generation))
        c.journal.folded = true;
    else
        c.journal.foreign = true;
    return true;
}

void tidyJournal(Cache &c)
{
    if (!c.journal.exists || !c.journal.folded)
        return;
    ::unlink(QFile::encodeName(journalPath()).constData());
    c.journal = JournalView();
}

bool pastShare(qsizetype journalBytes, qsizetype fileBytes)
{
    return journalBytes * kFileShare >= fileBytes;
}

bool foldDue(const Cache &c, qsizetype lineBytes)
{
    const qsizetype journal = (c.journal.exists ? c.journal.consumed : journalHeader(c).size()) + lineBytes;
    return pastShare(journal, c.identity.exists ? qsizetype(c.identity.size) : 0);
}

bool appendToJournal(Cache &c, const QByteArray &line)
{
    const QString path = journalPath();
    if (!c.journal.exists) {
        // A new journal appears whole, header and first line, or not at all.
        const QByteArray bytes = journalHeader(c) + line;
        struct stat made = {};
        if (!AtomicFile::write(path, bytes, [&made](int fd) { return ::fstat(fd, &made) == 0; })) {
            c = Cache();
            return false;
        }
        AtomicFile::syncFolderOf(path);
        c.journal.exists = true;
        c.journal.device = made.st_dev;
        c.journal.inode = made.st_ino;
        c.journal.consumed = bytes.size();
        return true;
    }
    const int fd = openForAppend(c);
    if (fd < 0 || !appendLine(fd, line)) {
        appLog(QStringLiteral("[Murmo] %1 takes no more lines (%2): the statistics are written whole instead")
                   .arg(path, qt_error_string(errno)));
        if (fd >= 0) {
            // Nothing half written stays behind the last whole line.
            if (::ftruncate(fd, off_t(c.journal.consumed)) == 0)
                ::fdatasync(fd);
            ::close(fd);
        }
        c = Cache();
        return false;
    }
    ::close(fd);
    c.journal.consumed += line.size();
    return true;
}

void markJournalFolded(const Cache &c, const FileIdentity &written)
{
    if (!c.journal.exists)
        return;
    const int fd = openForAppend(c);
    const bool marked = fd >= 0 && appendLine(fd, journalLine(json{{"folded", versionName(written, generationOf(c))}}));
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!marked)
        appLog(QStringLiteral("[Murmo] %1 takes no note of the fold (%2); it is removed once the file is written")
                   .arg(journalPath(), qt_error_string(error)));
}

void removeFoldedJournal(Cache &c)
{
    if (c.journal.exists) {
        // The new file's name must be on disk before the journal's goes: with the rename lost
        // and the removal kept, a power cut would take the journal's lines with it.
        AtomicFile::syncFolderOf(Stats::filePath());
        if (c.journal.damaged > 0 && AtomicFile::keptCopyOf(journalPath()).isEmpty())
            AtomicFile::keepCopy(journalPath(), QStringLiteral("%1 damaged lines were skipped").arg(c.journal.damaged));
        ::unlink(QFile::encodeName(journalPath()).constData());
    }
    c.journal = JournalView();
}

} // namespace StatsStore
