#include "MeetingFileReader.h"

#include "AppLog.h"
#include "BlankTrim.h"
#include "MeetingFile.h"
#include "Tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace MeetingLibrary::files;

namespace {

const QString kOpenMarker = u"<!-- MURMO_META"_s;
const QString kCloseMarker = u"MURMO_META -->"_s;
const QString kStar = u" \u2B50"_s;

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

} // namespace

namespace MeetingLibrary::files {

bool isMeetingFileName(const QString &name)
{
    return name.endsWith(u".md"_s) || name.endsWith(u".txt"_s);
}

static FileVersion versionOf(const QString &path, const struct stat &st)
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
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    return versionOf(path, st);
}

bool readMeetingBytes(const FileVersion &version, QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(version.path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == version.device
        && st.st_ino == version.inode;
    bool overCap = false;
    if (ok) {
        // One byte more than the size the file said (at most the cap's): a file that grew
        // meanwhile is read on, up to the cap.
        constexpr qsizetype cap = MeetingLibrary::maxFileBytes;
        bytes.resize(std::min<qsizetype>(qsizetype(st.st_size), cap) + 1);
        qsizetype filled = 0;
        while (ok) {
            if (filled == bytes.size()) {
                if (bytes.size() > cap) {
                    overCap = true;
                    break;
                }
                bytes.resize(std::min<qsizetype>(bytes.size() * 2, cap + 1));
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
        if (overCap) {
            // Larger than a meeting file may be (another program's, or an older version's):
            // its head, up to its last whole line.
            bytes.truncate(cap);
            if (const qsizetype lastLine = bytes.lastIndexOf('\n'); lastLine > 0)
                bytes.truncate(lastLine + 1);
        }
    }
    ::close(fd);
    return ok;
}

bool decodeMeetingText(QByteArrayView utf8, QString &text)
{
    // A UTF-8 text never has more UTF-16 units than bytes.
    text.resize(utf8.size());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QChar *end = decoder.appendToBuffer(text.data(), utf8);
    text.truncate(end - text.constData());
    return !decoder.hasError();
}

void logIfReadByItsHead(const FileVersion &version)
{
    if (version.size <= MeetingLibrary::maxFileBytes)
        return;
    appLog(u"[Murmo] ERROR: Meeting file %1 is %2 bytes, over the %3 MB a meeting file holds: it is listed by its "
           "first %3 MB"_s.arg(version.path).arg(qint64(version.size)).arg(MeetingLibrary::maxFileBytes / (1024 * 1024)));
}

std::optional<QString> readMeetingFile(const FileVersion &version, bool *valid)
{
    QByteArray bytes;
    if (!readMeetingBytes(version, bytes))
        return std::nullopt;
    QString text;
    const bool wellFormed = decodeMeetingText(bytes, text);
    if (valid)
        *valid = wellFormed;
    return text;
}

std::optional<FileVersion> meetingFileVersionAt(int folderFd, const QString &folder, const QString &canonicalFolder,
                                                const QString &name)
{
    struct stat st;
    if (::fstatat(folderFd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    if (S_ISREG(st.st_mode))
        return versionOf(folder + u'/' + name, st);
    if (S_ISLNK(st.st_mode))
        return meetingFileVersion(folder, canonicalFolder, name);
    return std::nullopt;
}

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


} // namespace MeetingLibrary::files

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

// The user's own notes of a markdown meeting text: the lines under its "## My Notes" heading
// (Layout), trimmed. Files of older versions have them in the metadata block too, which wins.
static QString userNotesIn(QStringView text, const Layout &layout)
{
    if (layout.userNotesBegin < 0)
        return {};
    const qsizetype lineEnd = text.indexOf(u'\n', layout.userNotesBegin);
    if (lineEnd < 0 || lineEnd >= layout.userNotesEnd)
        return {};
    return text.sliced(lineEnd + 1, layout.userNotesEnd - lineEnd - 1).trimmed().toString();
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

PastMeeting readPastMeeting(const QString &fileName, const QString &text, bool withSegments)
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
        meeting.userNotes = meta.userNotes.isEmpty() ? userNotesIn(text, layout) : std::move(meta.userNotes);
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



std::optional<PastMeeting> loadPastMeeting(const QString &directory, const QString &id, bool withSegments)
{
    if (id.isEmpty() || id.contains(u'/') || !isMeetingFileName(id))
        return std::nullopt;
    const QDir dir(directory);
    const std::optional<FileVersion> version = meetingFileVersion(dir.path(), dir.canonicalPath(), id);
    if (!version)
        return std::nullopt;
    const std::optional<QString> text = readMeetingFile(*version);
    if (!text)
        return std::nullopt;
    PastMeeting meeting = readPastMeeting(id, *text, withSegments);
    meeting.filePath = version->path;
    meeting.headOnly = version->size > maxFileBytes;
    return meeting;
}

bool copyMeetingFile(const QString &from, const QString &to)
{
    const int fd = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    QSaveFile out(to);
    ok = ok && out.open(QIODevice::WriteOnly);
    if (ok)
        ok = out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray block(1 << 20, Qt::Uninitialized);
    while (ok) {
        const ssize_t got = ::read(fd, block.data(), size_t(block.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = out.write(block.constData(), got) == got;
    }
    ::close(fd);
    if (!ok) {
        out.cancelWriting();
        appLog(u"[Murmo] ERROR: Meeting file %1 could not be copied to %2: %3"_s.arg(from, to, out.errorString()));
        return false;
    }
    if (!out.commit()) {
        appLog(u"[Murmo] ERROR: Meeting file %1 could not be copied to %2: %3"_s.arg(from, to, out.errorString()));
        return false;
    }
    return true;
}

// The index beside the meetings: for each file the version it was read at and what the lists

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

} // namespace MeetingLibrary
