#include "MeetingLibrary.h"

#include "BlankTrim.h"
#include "CappedJson.h"
#include "MeetingFile.h"
#include "Tasks.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kOpenMarker = u"<!-- MURMO_META"_s;
const QString kCloseMarker = u"MURMO_META -->"_s;
const QString kStar = u" \u2B50"_s;

// Calls f(line) for every line of `text` split at LF (a final LF gives a last empty line);
// f returns false to stop.
template <typename F>
void forEachLine(QStringView text, F &&f)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        const QStringView line = text.sliced(start, (end < 0 ? text.size() : end) - start);
        if (!f(line) || end < 0)
            return;
        start = end + 1;
    }
}

// Decimal with an optional sign; anything else, overflow included, gives 0.
qint64 parseInteger(QStringView s)
{
    bool negative = false;
    qsizetype i = 0;
    if (!s.isEmpty() && (s[0] == u'+' || s[0] == u'-')) {
        negative = s[0] == u'-';
        i = 1;
    }
    if (i == s.size())
        return 0;
    qint64 value = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        const int digit = c - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Splits at `separator` where it is not escaped by a backslash; pieces stay escaped.
QList<QStringView> splitUnescaped(QStringView s, QChar separator)
{
    QList<QStringView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\') {
            ++i;
        } else if (s[i] == separator) {
            pieces << s.sliced(start, i - start);
            start = i + 1;
        }
    }
    pieces << s.sliced(start);
    return pieces;
}

// Offset of `line`, a view into `text`, from the start of `text`.
qsizetype offsetIn(QStringView text, QStringView line)
{
    return line.data() - text.data();
}

struct BlockRange {
    qsizetype open = 0;    // start of the opening marker
    qsizetype begin = 0;   // just after the opening marker
    qsizetype end = 0;     // start of the closing marker
};

// Where the transcript of a markdown meeting text is: `heading` is the start of the last
// "## Transcript" line before the metadata block (-1 without one), `body` the start of the
// transcript lines and `end` the start of the block (the text's end without one).
struct TranscriptRange {
    qsizetype heading = -1;
    qsizetype body = 0;
    qsizetype end = 0;
};

// The parts of a markdown meeting text, found in one pass over its lines:
// - the metadata block. Written files hold both markers on lines of their own, and no value
//   can make such a line (values are escaped), so the block is the last opening-marker line
//   with the next closing-marker line after it; marker texts inside the title, notes or values
//   are passed over. Otherwise the first opening marker and the first closing marker after it;
// - the transcript (TranscriptRange);
// - the user's own notes: from the first "## My Notes" line to the transcript heading (to the
//   metadata block, or the end, without one); nothing the user typed there is a heading of the
//   document. Both -1 without such a line.
// Every line is looked at once, so a text of a million markers on one line costs no more than
// any other text of its size.
struct Layout {
    std::optional<BlockRange> block;
    TranscriptRange transcript;
    qsizetype userNotesBegin = -1;
    qsizetype userNotesEnd = -1;
};

Layout findLayout(QStringView text)
{
    static const QString transcriptHeading = u"## Transcript"_s;
    static const QString userNotesHeading = u"## My Notes"_s;
    qsizetype lastOpen = -1;             // the last opening-marker line
    qsizetype closeAfter = -1;           // the first closing-marker line after it
    qsizetype heading = -1, body = 0;    // the last transcript heading line, the line after it
    qsizetype headingBeforeOpen = -1, bodyBeforeOpen = 0; // the same before the last opening marker
    qsizetype firstUserNotes = -1;
    forEachLine(text, [&](QStringView raw) {
        const QStringView line = trimBlanks(raw);
        if (line.isEmpty() || (line[0] != u'<' && line[0] != u'M' && line[0] != u'#'))
            return true;
        if (line == kOpenMarker) {
            lastOpen = offsetIn(text, line);
            closeAfter = -1;
            headingBeforeOpen = heading;
            bodyBeforeOpen = body;
        } else if (line == kCloseMarker) {
            if (lastOpen >= 0 && closeAfter < 0)
                closeAfter = offsetIn(text, line);
        } else if (line == transcriptHeading) {
            heading = offsetIn(text, raw);
            body = heading + raw.size() + 1;
        } else if (line == userNotesHeading && firstUserNotes < 0) {
            firstUserNotes = offsetIn(text, raw);
        }
        return true;
    });

    Layout layout;
    TranscriptRange &transcript = layout.transcript;
    transcript.end = text.size();
    if (lastOpen >= 0 && closeAfter >= 0) {
        layout.block = BlockRange{lastOpen, lastOpen + kOpenMarker.size(), closeAfter};
        transcript = {headingBeforeOpen, headingBeforeOpen >= 0 ? bodyBeforeOpen : 0, lastOpen};
    } else if (const qsizetype open = text.indexOf(kOpenMarker); open >= 0
               && text.indexOf(kCloseMarker, open + kOpenMarker.size()) >= 0) {
        // Markers that are not lines of their own: a hand-made or damaged file, looked at again.
        layout.block = BlockRange{open, open + kOpenMarker.size(),
                                  text.indexOf(kCloseMarker, open + kOpenMarker.size())};
        transcript.end = open;
        forEachLine(text.first(open), [&](QStringView raw) {
            if (trimBlanks(raw) == transcriptHeading) {
                transcript.heading = offsetIn(text, raw);
                transcript.body = transcript.heading + raw.size() + 1;
            }
            return true;
        });
    } else {
        transcript = {heading, heading >= 0 ? body : 0, text.size()};
    }
    // A heading on the last line before the block (no line feed after it) has no transcript.
    transcript.body = std::min(transcript.body, transcript.end);

    const qsizetype userNotesEnd = transcript.heading >= 0 ? transcript.heading : transcript.end;
    if (firstUserNotes >= 0 && firstUserNotes < userNotesEnd) {
        layout.userNotesBegin = firstUserNotes;
        layout.userNotesEnd = userNotesEnd;
    }
    return layout;
}

const std::array<QString, 5> kNotesHeadings = {
    u"## Summary"_s, u"## Key Decisions"_s, u"## Action Items"_s, u"## Discussion Points"_s, u"## Follow-ups"_s,
};

// Whether one of the five notes headings occurs anywhere in the text (one pass over "## ").
bool containsNotesHeading(QStringView text)
{
    for (qsizetype at = text.indexOf(u'#'); at >= 0; at = text.indexOf(u'#', at + 1)) {
        const QStringView rest = text.sliced(at);
        for (const QString &heading : kNotesHeadings) {
            if (rest.startsWith(heading))
                return true;
        }
    }
    return false;
}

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

bool containsCaseInsensitive(const QString &haystack, const QString &needle)
{
    return indexOfCaseInsensitive(haystack, needle) >= 0;
}

// The writer puts a no-break space where a name holds ": ", where a name or text holds
// " \u2B50" and before a star that begins one (MeetingFile.cpp): this reader would split at
// those or drop them.
const QString kSpacedStar = u"\u00A0\u2B50"_s;

QString restoredText(QStringView text)
{
    if (!text.contains(QChar(0x00A0)))
        return text.toString();
    if (text.startsWith(kSpacedStar))
        text = text.sliced(1);
    QString restored = text.toString();
    restored.replace(kSpacedStar, kStar);
    return restored;
}

QString restoredName(QStringView name)
{
    QString restored = restoredText(name);
    if (name.contains(QChar(0x00A0)))
        restored.replace(u":\u00A0"_s, u": "_s);
    return restored;
}

// A segment's id only tells segments apart while the program runs: a per-thread generator
// (seeded from the system's) makes one in nanoseconds, where QUuid::createUuid() takes a
// quarter of a microsecond, which added up to half the reading time of a long meeting.
QUuid newSegmentId()
{
    thread_local QRandomGenerator64 generator = [] {
        std::array<quint32, 8> seed;
        QRandomGenerator::system()->fillRange(seed.data(), seed.size());
        return QRandomGenerator64(seed.data(), qsizetype(seed.size()));
    }();
    QUuid id;
    const quint64 high = generator.generate64();
    const quint64 low = generator.generate64();
    id.data1 = uint(high >> 32);
    id.data2 = ushort(high >> 16);
    id.data3 = ushort((high & 0x0fff) | 0x4000); // version 4: random
    for (int i = 0; i < 8; ++i)
        id.data4[i] = uchar(low >> (8 * i));
    id.data4[0] = uchar((id.data4[0] & 0x3f) | 0x80); // the RFC 4122 variant
    return id;
}

bool fileNameTaken(const QString &name)
{
    return name.endsWith(u".md"_s) || name.endsWith(u".txt"_s);
}

// What identifies one version of a meeting file: a rewrite (always a new file renamed into
// place) gives a new inode, an edit in place a new size or change time (nanoseconds).
struct FileVersion {
    QString path; // the regular file to read: the entry itself, or where its link points
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileVersion &other) const
    {
        return path == other.path && device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

FileVersion versionOf(const QString &path, const struct stat &st)
{
    return FileVersion{path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

qint64 wallClockNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

// File times have a coarse grain (a clock tick, two seconds on some file systems): a file
// modified within that grain of when its version was taken can change again unseen, with the
// same size and times. Such a version is read again until it has aged (what git calls racily
// clean). The change time only has to differ: it moves with every change, also one that puts
// the modification time back.
constexpr qint64 kTimeGrainNs = 2'000'000'000;

// The version of the meeting file `name` of `folder`, when it is one that may be read: a
// regular file of at most maxFileBytes, directly in the folder. A link is followed only to a
// regular file of the same folder; a FIFO, a device or a link out of the folder is never
// opened (it could block the reader or never end). `canonicalFolder` is the folder with its
// links resolved, made once per listing.
std::optional<FileVersion> meetingFileVersion(const QString &folder, const QString &canonicalFolder,
                                              const QString &name)
{
    QString path = folder + u'/' + name;
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
        const QFileInfo target(QFileInfo(path).canonicalFilePath());
        if (canonicalFolder.isEmpty() || target.filePath().isEmpty() || target.path() != canonicalFolder)
            return std::nullopt;
        path = target.filePath();
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return std::nullopt;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > MeetingLibrary::maxFileBytes)
        return std::nullopt;
    return versionOf(path, st);
}

// Reads the file of `version` as UTF-8; nothing when it is no longer that version's regular
// file, has grown past the cap, cannot be read or is not valid UTF-8.
std::optional<QString> readMeetingFile(const FileVersion &version)
{
    const int fd = ::open(QFile::encodeName(version.path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    QByteArray bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == version.device
        && st.st_ino == version.inode && st.st_size <= MeetingLibrary::maxFileBytes;
    if (ok) {
        // One byte more than the size the file said: a file that grew meanwhile is read to
        // the cap and refused there.
        bytes.resize(qsizetype(st.st_size) + 1);
        qsizetype filled = 0;
        while (ok) {
            if (filled == bytes.size()) {
                if (bytes.size() > MeetingLibrary::maxFileBytes) {
                    ok = false;
                    break;
                }
                bytes.resize(std::min<qsizetype>(bytes.size() * 2, MeetingLibrary::maxFileBytes + 1));
            }
            const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                ok = false;
            else if (got == 0)
                break;
            else
                filled += got;
        }
        bytes.truncate(filled);
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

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
        bool skipped = false;         // unreadable, not UTF-8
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

static MeetingMetadata metadataIn(QStringView text, const std::optional<BlockRange> &block)
{
    MeetingMetadata meta;
    if (!block) {
        forEachLine(text, [&](QStringView line) {
            if (line.startsWith(u"# "_s)) {
                meta.subject = line.sliced(2).toString();
                return false;
            }
            return true;
        });
        return meta;
    }
    forEachLine(text.sliced(block->begin, block->end - block->begin), [&](QStringView raw) {
        const QStringView line = trimBlanks(raw);
        auto value = [&](QLatin1StringView prefix) -> std::optional<QStringView> {
            if (line.startsWith(prefix))
                return line.sliced(prefix.size());
            return std::nullopt;
        };
        if (auto v = value("subject: "_L1)) {
            meta.subject = MeetingFile::unescapeValue(v->toString());
        } else if (auto v = value("duration: "_L1)) {
            meta.duration = MeetingFile::unescapeValue(v->toString());
        } else if (auto v = value("segments: "_L1)) {
            meta.segments = parseInteger(*v);
        } else if (auto v = value("speakers: "_L1)) {
            meta.speakers = parseInteger(*v);
        } else if (auto v = value("template: "_L1)) {
            meta.meetingTemplate = MeetingFile::unescapeValue(v->toString());
        } else if (auto v = value("mode: "_L1)) {
            meta.mode = MeetingFile::unescapeValue(v->toString());
        } else if (auto v = value("speakerNames: "_L1)) {
            for (QStringView entry : splitUnescaped(*v, u'|')) {
                const QList<QStringView> parts = splitUnescaped(entry, u'=');
                if (parts.size() == 2) {
                    meta.speakerNames.insert(MeetingFile::unescapeValue(parts[0].toString()),
                                             MeetingFile::unescapeValue(parts[1].toString()));
                }
            }
        } else if (auto v = value("bookmarks: "_L1)) {
            meta.bookmarks.clear();
            for (QStringView stamp : v->split(u','))
                meta.bookmarks.insert(stamp.toString());
        } else if (auto v = value("userNotes: "_L1)) {
            meta.userNotes = MeetingFile::unescapeValue(v->toString());
        }
        return true;
    });
    return meta;
}

MeetingMetadata parseMetaBlock(QStringView text)
{
    return metadataIn(text, findLayout(text).block);
}

std::vector<PastMeetingSegment> parseTranscriptLines(QStringView text)
{
    std::vector<PastMeetingSegment> segments;
    // Speakers in order of first appearance; their labels are shared by their segments. A
    // meeting has a few, looked up in the list; a file of many more (hand-made or hostile)
    // gets an index, so that the parse stays linear.
    constexpr size_t kFewSpeakers = 16;
    std::vector<QString> speakers;
    QHash<QString, qint64> speakerIndex;
    // The bold form and the bookmark star are rewritten in this buffer, which keeps its
    // memory from line to line.
    QString rewritten;
    forEachLine(text, [&](QStringView raw) {
        const QStringView trimmed = trimBlanks(raw);
        if (!trimmed.startsWith(u'[') && !trimmed.startsWith(u"**["))
            return true;
        QStringView line = trimmed;
        if (trimmed.startsWith(u"**[") || trimmed.contains(QChar(u'\u2B50'))) {
            rewritten.resize(0);
            rewritten.append(trimmed);
            if (rewritten.startsWith(u"**["_s)) {
                rewritten.remove(0, 2);
                const qsizetype bold = rewritten.indexOf(u":**"_s);
                if (bold >= 0)
                    rewritten.replace(bold, 3, u":"_s);
            }
            if (rewritten.contains(QChar(u'\u2B50')))
                rewritten.remove(kStar);
            line = rewritten;
        }
        const qsizetype close = line.indexOf(u']');
        if (!line.startsWith(u'[') || close < 0)
            return true;
        PastMeetingSegment segment{.id = newSegmentId()};
        segment.timestamp = line.sliced(1, close - 1).toString();
        const QStringView rest = trimBlanks(line.sliced(close + 1));
        const qsizetype colon = rest.indexOf(u": "_s);
        if (colon >= 0) {
            const QStringView written = rest.first(colon);
            const QString restored = written.contains(QChar(0x00A0)) ? restoredName(written) : QString();
            const QStringView name = restored.isNull() ? written : QStringView(restored);
            qint64 index = -1;
            if (speakers.size() <= kFewSpeakers) {
                const auto found = std::find(speakers.cbegin(), speakers.cend(), name);
                if (found != speakers.cend())
                    index = found - speakers.cbegin();
            } else {
                index = speakerIndex.value(name.toString(), -1);
            }
            if (index < 0) {
                index = qint64(speakers.size());
                speakers.push_back(name.toString());
                if (speakers.size() > kFewSpeakers) {
                    if (speakerIndex.isEmpty()) {
                        for (size_t i = 0; i < speakers.size(); ++i)
                            speakerIndex.insert(speakers[i], qint64(i));
                    } else {
                        speakerIndex.insert(speakers.back(), index);
                    }
                }
            }
            segment.speakerIndex = index;
            segment.speakerLabel = speakers[size_t(index)];
            segment.text = restoredText(rest.sliced(colon + 2));
        } else {
            segment.speakerLabel = u"Speaker 1"_s;
            segment.speakerIndex = 0;
            segment.text = restoredText(rest);
        }
        segments.push_back(std::move(segment));
        return true;
    });
    return segments;
}

static QStringView transcriptIn(QStringView text, const Layout &layout)
{
    return text.sliced(layout.transcript.body, layout.transcript.end - layout.transcript.body);
}

QStringView transcriptSection(QStringView text)
{
    return transcriptIn(text, findLayout(text));
}

static std::optional<EnhancedMeetingNotes> notesIn(QStringView text, const Layout &layout)
{
    if (!containsNotesHeading(text))
        return std::nullopt;

    enum class Section { none, summary, keyDecisions, actionItems, discussionPoints, followUps, additional };
    EnhancedMeetingNotes notes;
    Section current = Section::none;
    forEachLine(text, [&](QStringView raw) {
        const qsizetype at = offsetIn(text, raw);
        if (at >= layout.userNotesBegin && at < layout.userNotesEnd) {
            current = Section::none;
            return true;
        }
        const QStringView line = trimBlanks(raw);
        if (line.startsWith(u"# "_s)) {
            notes.title = line.sliced(2).toString();
        } else if (line == kNotesHeadings[0]) {
            current = Section::summary;
        } else if (line == kNotesHeadings[1]) {
            current = Section::keyDecisions;
        } else if (line == kNotesHeadings[2]) {
            current = Section::actionItems;
        } else if (line == kNotesHeadings[3]) {
            current = Section::discussionPoints;
        } else if (line == kNotesHeadings[4]) {
            current = Section::followUps;
        } else if (line == u"## My Notes"_s || line == u"## Transcript"_s || line.startsWith(kOpenMarker)) {
            current = Section::none;
        } else if (line.startsWith(u"## "_s)) {
            notes.additionalSections.push_back({line.sliced(3).toString(), {}});
            current = Section::additional;
        } else if (line.isEmpty()) {
        } else {
            const bool item = line.startsWith(u"- "_s);
            switch (current) {
            case Section::summary:
                if (!notes.summary.isEmpty())
                    notes.summary += u' ';
                notes.summary += line;
                break;
            case Section::keyDecisions:
                if (item)
                    notes.keyDecisions << line.sliced(2).toString();
                break;
            case Section::discussionPoints:
                if (item)
                    notes.discussionPoints << line.sliced(2).toString();
                break;
            case Section::followUps:
                if (item)
                    notes.followUps << line.sliced(2).toString();
                break;
            case Section::actionItems:
                if (line.startsWith(u"- [ ] "_s))
                    notes.actionItems << line.sliced(6).toString();
                else if (item)
                    notes.actionItems << line.sliced(2).toString();
                break;
            case Section::additional:
                if (item)
                    notes.additionalSections.back().items << line.sliced(2).toString();
                break;
            case Section::none:
                break;
            }
        }
        return true;
    });
    const bool opened = !notes.additionalSections.empty();
    std::erase_if(notes.additionalSections, [](const EnhancedMeetingNotes::Section &s) { return s.items.isEmpty(); });
    if (notes.summary.isEmpty() && notes.keyDecisions.isEmpty() && notes.actionItems.isEmpty()
        && notes.discussionPoints.isEmpty() && notes.followUps.isEmpty() && !opened)
        return std::nullopt;
    return notes;
}

std::optional<EnhancedMeetingNotes> parseNotesSections(QStringView text)
{
    return notesIn(text, findLayout(text));
}

LegacyHeader parseLegacyHeader(QStringView text)
{
    LegacyHeader header;
    forEachLine(text, [&](QStringView line) {
        if (!line.startsWith(u"Duration:"_s))
            return true;
        bool first = true;
        for (QStringView rawPart : line.split(u'|')) {
            QString part = trimBlanks(rawPart).toString();
            if (first) {
                header.duration = QString(part).remove(u"Duration: "_s);
                first = false;
            }
            if (part.startsWith(u"Segments:"_s))
                header.segments = parseInteger(part.remove(u"Segments: "_s));
            else if (part.startsWith(u"Speakers:"_s))
                header.speakers = parseInteger(part.remove(u"Speakers: "_s));
        }
        return false;
    });
    return header;
}

bool isMeetingContentLine(QStringView raw, bool &insideMetadata)
{
    const QStringView line = trimBlanks(raw);
    if (line.contains(u"MURMO_META"_s)) {
        insideMetadata = !insideMetadata;
        return false;
    }
    if (insideMetadata)
        return false;
    static const std::array<QString, 10> dropped = {
        u"# "_s, u"## Transcript"_s, u"**Date:**"_s, u"**Duration:**"_s, u"**Attendees:**"_s,
        u"**Template:**"_s, u"Meeting Transcript"_s, u"Duration:"_s, u"Subject:"_s, u"Meeting Notes \u2014"_s,
    };
    for (const QString &prefix : dropped) {
        if (line.startsWith(prefix))
            return false;
    }
    if (line == u"-->"_s)
        return false;
    return !line.isEmpty();
}

QDateTime dateFromFileName(const QString &fileName)
{
    // "meeting_" + 19 characters of date, an optional "_N" (a second meeting that started in
    // the same second), then the extension.
    // Never destroyed: listings run on the task pool, which may still work while the
    // program's statics go.
    static const auto *pattern = new QRegularExpression(
        u"^meeting_(\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2})(?:_\\d+)?\\.(?:md|txt)$"_s);
    const QRegularExpressionMatch match = pattern->match(fileName);
    if (!match.hasMatch())
        return distantPast();
    const QDateTime date = QDateTime::fromString(match.captured(1), u"yyyy-MM-dd_HH-mm-ss"_s);
    return date.isValid() ? date : distantPast();
}

static PastMeeting readMeeting(const QString &fileName, const QString &text, bool withSegments)
{
    PastMeeting meeting;
    meeting.id = fileName;
    meeting.date = dateFromFileName(fileName);
    meeting.displayDate = MeetingFile::displayDateTime(meeting.date);
    meeting.content = text;
    meeting.isMarkdown = fileName.endsWith(u".md"_s);
    if (meeting.isMarkdown) {
        const Layout layout = findLayout(text);
        MeetingMetadata meta = metadataIn(text, layout.block);
        meeting.subject = std::move(meta.subject);
        meeting.duration = std::move(meta.duration);
        meeting.segmentCount = meta.segments;
        meeting.speakerCount = meta.speakers;
        if (withSegments)
            meeting.segments = parseTranscriptLines(transcriptIn(text, layout));
        meeting.enhancedNotes = notesIn(text, layout);
        meeting.userNotes = std::move(meta.userNotes);
        meeting.speakerNames = std::move(meta.speakerNames);
        meeting.bookmarkedTimestamps = std::move(meta.bookmarks);
        meeting.meetingTemplate = MeetingTemplates::fromRawValue(meta.meetingTemplate);
        meeting.mode = MeetingModes::fromRawValue(meta.mode);
    } else {
        forEachLine(text, [&](QStringView line) {
            if (line.startsWith(u"Subject: "_s)) {
                meeting.subject = line.sliced(9).toString();
                return false;
            }
            return true;
        });
        const LegacyHeader header = parseLegacyHeader(text);
        meeting.duration = header.duration;
        meeting.segmentCount = header.segments;
        meeting.speakerCount = header.speakers;
        if (withSegments)
            meeting.segments = parseTranscriptLines(text);
    }
    return meeting;
}

PastMeeting readPastMeeting(const QString &fileName, const QString &text)
{
    return readMeeting(fileName, text, true);
}

namespace {

// Calls work(i) for every i below `count`, spread over the calling thread and helpers on the
// task pool; returns when every call has returned. The calling thread takes its share like
// the helpers, so the work finishes even when the pool is busy (or when this runs on a task
// itself); a helper that starts late finds nothing left and returns.
void spread(size_t count, const std::function<void(size_t)> &work)
{
    struct Shared {
        const std::function<void(size_t)> *work = nullptr;
        size_t count = 0;
        std::atomic<size_t> next{0};
        std::mutex mutex;
        std::condition_variable finished;
        size_t done = 0;

        void run()
        {
            for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
                // At exit the rest is skipped: the caller's result is never used.
                if (!Tasks::stopping())
                    (*work)(i);
                std::lock_guard lock(mutex);
                if (++done == count)
                    finished.notify_all();
            }
        }
    };
    if (count == 0)
        return;
    auto shared = std::make_shared<Shared>();
    shared->work = &work;
    shared->count = count;
    const qsizetype helpers = std::min<qsizetype>(QThread::idealThreadCount(), 8) - 1;
    for (qsizetype h = 0; h < std::min<qsizetype>(helpers, qsizetype(count) / 16); ++h)
        Tasks::run([shared] { shared->run(); });
    shared->run();
    std::unique_lock lock(shared->mutex);
    shared->finished.wait(lock, [&] { return shared->done == shared->count; });
}

} // namespace

std::vector<PastMeeting> loadPastMeetings(const QString &directory, std::vector<PastMeeting> previous)
{
    std::vector<PastMeeting> meetings;
    const QDir dir(directory);
    if (!dir.exists())
        return meetings;
    // Listed by name so that files of equal date keep a stable order.
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeIf([](const QString &name) { return !fileNameTaken(name); });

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
        const bool unchanged = found != cached.constEnd() && found->version == slot.entry.version
            && nanoseconds(found->version.modified) < found->statedAtNs - kTimeGrainNs;
        PastMeeting *before = unchanged ? offered.value(name) : nullptr;
        if (unchanged && found->skipped) {
            slot.entry = *found;
        } else if (before && !found->skipped && before->content.constData() == found->content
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

std::optional<PastMeeting> loadPastMeeting(const QString &directory, const QString &id, bool withSegments)
{
    if (id.isEmpty() || id.contains(u'/') || !fileNameTaken(id))
        return std::nullopt;
    const QDir dir(directory);
    const std::optional<FileVersion> version = meetingFileVersion(dir.path(), dir.canonicalPath(), id);
    if (!version)
        return std::nullopt;
    const std::optional<QString> text = readMeetingFile(*version);
    if (!text)
        return std::nullopt;
    return readMeeting(id, *text, withSegments);
}

// The index beside the meetings: for each file the version it was read at and what the lists
// show of it. It is only ever a copy of what the files say: an entry is used only while its
// file is still that version, and an index that does not read back whole (another program's
// file, a torn write, a format of another release) is ignored as a whole.
namespace {

constexpr quint32 kIndexMagic = 0x4f4d4c49; // "OMLI"
constexpr quint32 kIndexFormat = 1;
constexpr qint64 kMaxIndexBytes = 64 * 1024 * 1024;

struct IndexEntry {
    FileVersion version;
    qint64 statedAtNs = 0;
    bool skipped = false; // unreadable or not UTF-8 when read
    PastMeeting meeting;  // listEntryOf, without id and dates (those come from the name)
};
using Index = QHash<QString, IndexEntry>;

quint64 fnv1a(const QByteArray &bytes)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= quint8(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

void writeTime(QDataStream &out, const timespec &t)
{
    out << qint64(t.tv_sec) << qint64(t.tv_nsec);
}

void readTime(QDataStream &in, timespec &t)
{
    qint64 sec = 0, nsec = 0;
    in >> sec >> nsec;
    t.tv_sec = time_t(sec);
    t.tv_nsec = long(nsec);
}

QByteArray encodeIndex(const std::vector<std::pair<QString, const IndexEntry *>> &entries)
{
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << quint32(entries.size());
        for (const auto &[name, entry] : entries) {
            const PastMeeting &m = entry->meeting;
            out << name << entry->version.path << quint64(entry->version.device) << quint64(entry->version.inode)
                << qint64(entry->version.size);
            writeTime(out, entry->version.modified);
            writeTime(out, entry->version.changed);
            out << entry->statedAtNs << entry->skipped << m.subject << m.duration << m.segmentCount
                << m.speakerCount << m.enhancedNotes.has_value()
                << (m.enhancedNotes ? m.enhancedNotes->title : QString())
                << (m.meetingTemplate ? MeetingTemplates::rawValue(*m.meetingTemplate) : QString())
                << (m.mode ? MeetingModes::rawValue(*m.mode) : QString()) << m.isMarkdown;
        }
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kIndexMagic << kIndexFormat << payload << fnv1a(payload);
    return bytes;
}

Index decodeIndex(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, format = 0;
    QByteArray payload;
    quint64 sum = 0;
    in >> magic;
    if (in.status() != QDataStream::Ok || magic != kIndexMagic)
        return {};
    in >> format >> payload >> sum;
    if (in.status() != QDataStream::Ok || format != kIndexFormat || !in.atEnd() || sum != fnv1a(payload))
        return {};

    QDataStream p(payload);
    p.setVersion(QDataStream::Qt_6_4);
    quint32 count = 0;
    p >> count;
    if (p.status() != QDataStream::Ok || qint64(count) > payload.size() / 16)
        return {};
    Index index;
    index.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        IndexEntry entry;
        PastMeeting &m = entry.meeting;
        quint64 device = 0, inode = 0;
        qint64 size = 0;
        bool hasNotes = false;
        QString title, meetingTemplate, mode;
        p >> name >> entry.version.path >> device >> inode >> size;
        readTime(p, entry.version.modified);
        readTime(p, entry.version.changed);
        p >> entry.statedAtNs >> entry.skipped >> m.subject >> m.duration >> m.segmentCount >> m.speakerCount
            >> hasNotes >> title >> meetingTemplate >> mode >> m.isMarkdown;
        if (p.status() != QDataStream::Ok || !fileNameTaken(name))
            return {};
        entry.version.device = dev_t(device);
        entry.version.inode = ino_t(inode);
        entry.version.size = off_t(size);
        if (hasNotes)
            m.enhancedNotes = EnhancedMeetingNotes{.title = title};
        m.meetingTemplate = MeetingTemplates::fromRawValue(meetingTemplate);
        m.mode = MeetingModes::fromRawValue(mode);
        index.insert(name, std::move(entry));
    }
    if (!p.atEnd())
        return {};
    return index;
}

Index readIndex(const QString &path)
{
    // Opened as every store is: a FIFO in the index's place must not hold the listing.
    bool missing = false;
    QString problem;
    const std::optional<QByteArray> bytes = CappedJson::readBytes(path, kMaxIndexBytes, &missing, &problem);
    return bytes ? decodeIndex(*bytes) : Index();
}

// Written to a temporary file renamed into place, without a flush to disk: the index is only
// derived data, and one that a crash left torn does not read back and is rebuilt.
void writeIndex(const QString &path, const QByteArray &bytes)
{
    QFile file(path + u".tmp-"_s + QString::number(QRandomGenerator::global()->generate64(), 36));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    if (!written || ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        file.remove();
}


} // namespace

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
            if (fileNameTaken(name))
                names << name;
        }
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end()); // as QDir::Name sorts: files of equal date keep this order

    const QString canonicalFolder = dir.canonicalPath();
    const QString indexPath = dir.filePath(indexFileName);
    const Index index = readIndex(indexPath);

    struct Slot {
        QString name;
        IndexEntry entry;
        bool toRead = false;
    };
    std::vector<Slot> files;
    files.reserve(size_t(names.size()));
    std::vector<size_t> toRead;
    for (const QString &name : std::as_const(names)) {
        const qint64 statedAt = wallClockNs();
        std::optional<FileVersion> version;
        struct stat st;
        if (::fstatat(folderFd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            if (st.st_size > maxFileBytes)
                continue;
            version = versionOf(folder + u'/' + name, st);
        } else if (S_ISLNK(st.st_mode)) {
            version = meetingFileVersion(folder, canonicalFolder, name);
        }
        if (!version)
            continue;
        const auto found = index.constFind(name);
        if (found != index.constEnd() && found->version == *version
            && nanoseconds(found->version.modified) < found->statedAtNs - kTimeGrainNs) {
            files.push_back({name, found.value(), false});
        } else {
            files.push_back({name, IndexEntry{std::move(*version), statedAt, false, {}}, true});
            toRead.push_back(files.size() - 1);
        }
    }
    spread(toRead.size(), [&](size_t i) {
        Slot &slot = files[toRead[i]];
        std::optional<QString> text = readMeetingFile(slot.entry.version);
        slot.entry.skipped = !text;
        if (text) {
            PastMeeting entry = listEntryOf(readMeeting(slot.name, *text, false));
            entry.id.clear();
            entry.date = {};
            entry.displayDate.clear();
            slot.entry.meeting = std::move(entry);
        }
    });
    if (Tasks::stopping())
        return meetings; // cut short: an index of it would be wrong

    if (!toRead.empty() || index.size() != qsizetype(files.size())) {
        std::vector<std::pair<QString, const IndexEntry *>> entries;
        entries.reserve(files.size());
        for (const Slot &slot : files)
            entries.emplace_back(slot.name, &slot.entry);
        writeIndex(indexPath, encodeIndex(entries));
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

std::vector<PastMeeting> loadPastMeetings(const QString &directory, const QStringList &ids, bool withSegments)
{
    std::vector<std::optional<PastMeeting>> read(size_t(ids.size()));
    spread(read.size(), [&](size_t i) { read[i] = loadPastMeeting(directory, ids[qsizetype(i)], withSegments); });
    std::vector<PastMeeting> meetings;
    meetings.reserve(read.size());
    for (std::optional<PastMeeting> &meeting : read) {
        if (meeting)
            meetings.push_back(std::move(*meeting));
    }
    return meetings;
}

void deletePastMeeting(const QString &directory, const PastMeeting &meeting)
{
    // The id is a file name of the folder's listing; anything with a path in it is refused.
    if (meeting.id.isEmpty() || meeting.id.contains(u'/') || meeting.id == u"."_s || meeting.id == u".."_s)
        return;
    QFile::remove(QDir(directory).filePath(meeting.id));
}

std::vector<PastMeeting> filteredPastMeetings(const std::vector<PastMeeting> &meetings, const QString &query)
{
    const QString q = query.trimmed();
    if (q.isEmpty())
        return meetings;
    std::vector<PastMeeting> found;
    for (const PastMeeting &meeting : meetings) {
        const bool match = containsCaseInsensitive(meeting.subject, q) || containsCaseInsensitive(meeting.content, q)
            || containsCaseInsensitive(meeting.userNotes, q)
            || (meeting.enhancedNotes
                && (containsCaseInsensitive(meeting.enhancedNotes->title, q)
                    || containsCaseInsensitive(meeting.enhancedNotes->summary, q)));
        if (match)
            found.push_back(meeting);
    }
    return found;
}

std::optional<QString> searchSnippet(const PastMeeting &meeting, const QString &query)
{
    const QString q = query.trimmed();
    if (q.isEmpty())
        return std::nullopt;
    std::optional<QString> snippet;
    forEachLine(meeting.content, [&](QStringView raw) {
        const QStringView line = trimBlanks(raw);
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u"**Date:"_s)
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

} // namespace MeetingLibrary
