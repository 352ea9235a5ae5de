#include "MeetingLibrary.h"

#include "BlankTrim.h"
#include "MeetingFile.h"
#include "Tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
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

// The metadata block. Written files hold both markers on lines of their own, and no value can
// make such a line (values are escaped), so the block is the last opening-marker line with the
// next closing-marker line after it; marker texts inside the title, notes or values are passed
// over. Otherwise the first opening marker and the first closing marker after it. One pass over
// the lines: a text of a million markers on one line costs no more than any other text.
std::optional<BlockRange> findMetaBlock(QStringView text)
{
    qsizetype lastOpen = -1;  // the last opening-marker line
    qsizetype closeAfter = -1; // the first closing-marker line after it
    forEachLine(text, [&](QStringView raw) {
        const QStringView line = trimBlanks(raw);
        if (line == kOpenMarker) {
            lastOpen = offsetIn(text, line);
            closeAfter = -1;
        } else if (line == kCloseMarker && lastOpen >= 0 && closeAfter < 0) {
            closeAfter = offsetIn(text, line);
        }
        return true;
    });
    if (lastOpen >= 0 && closeAfter >= 0)
        return BlockRange{lastOpen, lastOpen + kOpenMarker.size(), closeAfter};
    const qsizetype open = text.indexOf(kOpenMarker);
    if (open < 0)
        return std::nullopt;
    const qsizetype begin = open + kOpenMarker.size();
    const qsizetype close = text.indexOf(kCloseMarker, begin);
    if (close < 0)
        return std::nullopt;
    return BlockRange{open, begin, close};
}

// Where the transcript of a markdown meeting text is: `heading` is the start of the last
// "## Transcript" line before the metadata block (-1 without one), `body` the start of the
// transcript lines and `end` the start of the block (the text's end without one).
struct TranscriptRange {
    qsizetype heading = -1;
    qsizetype body = 0;
    qsizetype end = 0;
};

TranscriptRange findTranscript(QStringView text)
{
    TranscriptRange range;
    range.end = text.size();
    if (const std::optional<BlockRange> block = findMetaBlock(text))
        range.end = block->open;
    const QStringView before = text.first(range.end);
    static const QString heading = u"## Transcript"_s;
    forEachLine(before, [&](QStringView raw) {
        const QStringView line = trimBlanks(raw);
        if (line == heading) {
            range.heading = offsetIn(text, raw);
            range.body = offsetIn(text, raw) + raw.size() + 1;
        }
        return true;
    });
    // A heading on the text's last line (no line feed after it) has no transcript lines.
    range.body = std::min(range.body, range.end);
    return range;
}

// The user's own notes in a markdown meeting text: from the first "## My Notes" line to the
// transcript heading (to the metadata block, or the end, without one). Nothing the user typed
// there is a heading of the document.
std::pair<qsizetype, qsizetype> findUserNotes(QStringView text, const TranscriptRange &transcript)
{
    const qsizetype end = transcript.heading >= 0 ? transcript.heading : transcript.end;
    qsizetype begin = -1;
    forEachLine(text.first(end), [&](QStringView raw) {
        if (trimBlanks(raw) == u"## My Notes"_s) {
            begin = offsetIn(text, raw);
            return false;
        }
        return true;
    });
    return begin < 0 ? std::pair<qsizetype, qsizetype>{-1, -1} : std::pair{begin, end};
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
// changed within that grain of when its version was taken can change again unseen, with the
// same size and times. Such a version is read again until it has aged (what git calls racily
// clean).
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

// The meetings read so far, by folder and file name, with the file version each was read
// from: a listing reads again only the files that changed. Safe from any thread.
class ReadCache
{
public:
    struct Entry {
        FileVersion version;
        qint64 statedAtNs = 0;            // wall clock when the version was taken
        QString localeName;               // the display date's locale
        std::optional<PastMeeting> meeting; // nothing: the file was skipped
    };
    using Folder = QHash<QString, Entry>;

    static ReadCache &shared()
    {
        static ReadCache cache;
        return cache;
    }

    Folder take(const QString &folder)
    {
        std::lock_guard lock(mutex_);
        return folders_.take(folder);
    }

    // Keeps exactly the entries of the folder's last listing.
    void put(const QString &folder, Folder entries)
    {
        std::lock_guard lock(mutex_);
        folders_.insert(folder, std::move(entries));
    }

private:
    std::mutex mutex_;
    QHash<QString, Folder> folders_;
};

} // namespace

namespace MeetingLibrary {

MeetingMetadata parseMetaBlock(QStringView text)
{
    MeetingMetadata meta;
    const std::optional<BlockRange> block = findMetaBlock(text);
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

std::vector<PastMeetingSegment> parseTranscriptLines(QStringView text)
{
    std::vector<PastMeetingSegment> segments;
    QHash<QString, qint64> speakerIndex;
    forEachLine(text, [&](QStringView raw) {
        const QStringView trimmed = trimBlanks(raw);
        if (!trimmed.startsWith(u'[') && !trimmed.startsWith(u"**["))
            return true;
        // The bold form and the bookmark star are rewritten in a copy; most lines need none.
        QString rewritten;
        QStringView line = trimmed;
        if (trimmed.startsWith(u"**[") || trimmed.contains(QChar(u'\u2B50'))) {
            rewritten = trimmed.toString();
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
        PastMeetingSegment segment;
        segment.timestamp = line.sliced(1, close - 1).toString();
        const QStringView rest = trimBlanks(line.sliced(close + 1));
        const qsizetype colon = rest.indexOf(u": "_s);
        if (colon >= 0) {
            segment.speakerLabel = restoredName(rest.first(colon));
            segment.text = restoredText(rest.sliced(colon + 2));
            auto found = speakerIndex.constFind(segment.speakerLabel);
            if (found == speakerIndex.constEnd())
                found = speakerIndex.insert(segment.speakerLabel, speakerIndex.size());
            segment.speakerIndex = *found;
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

QStringView transcriptSection(QStringView text)
{
    const TranscriptRange range = findTranscript(text);
    return text.sliced(range.body, range.end - range.body);
}

std::optional<EnhancedMeetingNotes> parseNotesSections(QStringView text)
{
    if (!containsNotesHeading(text))
        return std::nullopt;

    enum class Section { none, summary, keyDecisions, actionItems, discussionPoints, followUps, additional };
    EnhancedMeetingNotes notes;
    Section current = Section::none;
    // Not a structured binding: clang 14 cannot capture one in the lambda.
    const std::pair<qsizetype, qsizetype> userNotes = findUserNotes(text, findTranscript(text));
    forEachLine(text, [&](QStringView raw) {
        const qsizetype at = offsetIn(text, raw);
        if (at >= userNotes.first && at < userNotes.second) {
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
    static const QRegularExpression pattern(
        u"^meeting_(\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2})(?:_\\d+)?\\.(?:md|txt)$"_s);
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return distantPast();
    const QDateTime date = QDateTime::fromString(match.captured(1), u"yyyy-MM-dd_HH-mm-ss"_s);
    return date.isValid() ? date : distantPast();
}

PastMeeting readPastMeeting(const QString &fileName, const QString &text)
{
    PastMeeting meeting;
    meeting.id = fileName;
    meeting.date = dateFromFileName(fileName);
    meeting.displayDate = MeetingFile::displayDateTime(meeting.date);
    meeting.content = text;
    meeting.isMarkdown = fileName.endsWith(u".md"_s);
    if (meeting.isMarkdown) {
        MeetingMetadata meta = parseMetaBlock(text);
        meeting.subject = std::move(meta.subject);
        meeting.duration = std::move(meta.duration);
        meeting.segmentCount = meta.segments;
        meeting.speakerCount = meta.speakers;
        meeting.segments = parseTranscriptLines(transcriptSection(text));
        meeting.enhancedNotes = parseNotesSections(text);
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
        meeting.segments = parseTranscriptLines(text);
    }
    return meeting;
}

std::vector<PastMeeting> loadPastMeetings(const QString &directory)
{
    std::vector<PastMeeting> meetings;
    const QDir dir(directory);
    if (!dir.exists())
        return meetings;
    // Listed by name so that files of equal date keep a stable order.
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeIf([](const QString &name) { return !fileNameTaken(name); });

    const QString folder = dir.path();
    const QString canonicalFolder = dir.canonicalPath();
    const QString localeName = QLocale().name();
    ReadCache::Folder cached = ReadCache::shared().take(QFileInfo(folder).absoluteFilePath());
    ReadCache::Folder kept;
    kept.reserve(names.size());

    // Files that are new or changed since the last listing are read and parsed on several
    // threads. The calling thread takes its share like the helpers on the task pool, so the
    // load finishes even when the pool is busy (or when this runs on a task itself); a helper
    // that starts late finds nothing left and returns.
    struct Load {
        std::vector<std::pair<QString, ReadCache::Entry>> work;
        std::atomic<size_t> next{0};
        std::mutex mutex;
        std::condition_variable finished;
        size_t done = 0; // guarded by mutex

        void run()
        {
            for (size_t i = next.fetch_add(1); i < work.size(); i = next.fetch_add(1)) {
                ReadCache::Entry &entry = work[i].second;
                if (std::optional<QString> text = readMeetingFile(entry.version))
                    entry.meeting = readPastMeeting(work[i].first, *text);
                std::lock_guard lock(mutex);
                if (++done == work.size())
                    finished.notify_all();
            }
        }
    };
    auto load = std::make_shared<Load>();
    for (const QString &name : std::as_const(names)) {
        const qint64 statedAt = wallClockNs();
        std::optional<FileVersion> version = meetingFileVersion(folder, canonicalFolder, name);
        if (!version)
            continue;
        const auto found = cached.constFind(name);
        if (found != cached.constEnd() && found->version == *version && found->localeName == localeName
            && nanoseconds(found->version.modified) < found->statedAtNs - kTimeGrainNs
            && nanoseconds(found->version.changed) < found->statedAtNs - kTimeGrainNs) {
            kept.insert(name, *found);
            continue;
        }
        load->work.emplace_back(name, ReadCache::Entry{std::move(*version), statedAt, localeName, std::nullopt});
    }
    const qsizetype helpers = std::min<qsizetype>(QThread::idealThreadCount(), 8) - 1;
    for (qsizetype h = 0; h < std::min<qsizetype>(helpers, qsizetype(load->work.size()) / 16); ++h)
        Tasks::run([load] { load->run(); });
    load->run();
    {
        std::unique_lock lock(load->mutex);
        load->finished.wait(lock, [&] { return load->done == load->work.size(); });
    }
    for (auto &[name, entry] : load->work)
        kept.insert(name, std::move(entry));

    meetings.reserve(size_t(kept.size()));
    for (const QString &name : std::as_const(names)) {
        const auto entry = kept.constFind(name);
        if (entry != kept.constEnd() && entry->meeting)
            meetings.push_back(*entry->meeting);
    }
    ReadCache::shared().put(QFileInfo(folder).absoluteFilePath(), std::move(kept));
    std::stable_sort(meetings.begin(), meetings.end(),
                     [](const PastMeeting &a, const PastMeeting &b) { return a.date > b.date; });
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
