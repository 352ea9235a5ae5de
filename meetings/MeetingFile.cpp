#include "MeetingFile.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "DataFolder.h"
#include "LiveMeetingFile.h"
#include "MeetingFileReader.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kStar = u" \u2B50"_s;

QString stampOf(double timestamp)
{
    return MeetingFile::elapsedString(timestamp);
}

// Titles and names sit on one line of the document: line breaks become spaces.
QString oneLine(const QString &text)
{
    // Never destroyed: meeting files are read on the task pool, also while the program ends.
    static const auto *breaks = new QRegularExpression(u"[\\r\\n]+"_s);
    QString line = text;
    line.replace(*breaks, u" "_s);
    return line;
}

// A transcript line's name and text stay on one line, so that nothing of them can start a
// line of its own (another transcript line, a heading), and hold none of the texts that the
// line's reader gives a meaning to: it splits "name: text" at the first ": " and drops every
// " \u2B50" (space and bookmark star), also the one that a name or text beginning with a star
// makes with the space before it. A no-break space stands in for those spaces (and before such
// a star); it reads the same in a markdown viewer and in older versions of the reader, and the
// reader turns it back (MeetingLibrary).
QString withoutBareStars(QString line)
{
    line.replace(kStar, u"\u00A0\u2B50"_s);
    if (line.startsWith(QChar(0x2B50)))
        line.prepend(QChar(0x00A0));
    return line;
}

QString lineName(const QString &name)
{
    QString line = oneLine(name);
    line.replace(u": "_s, u":\u00A0"_s);
    return withoutBareStars(std::move(line));
}

QString lineText(const QString &text)
{
    return withoutBareStars(oneLine(text));
}

std::vector<TranscriptSegment> inTranscriptOrder(const MeetingRecord &record)
{
    std::vector<TranscriptSegment> sorted = record.segments;
    sortSegmentsByTime(sorted);
    return sorted;
}

void appendList(QString &out, const QString &heading, const QStringList &items, const QString &bullet)
{
    if (items.isEmpty())
        return;
    out += u"## "_s + heading + u"\n\n"_s;
    for (const QString &item : items)
        out += bullet + item + u'\n';
    out += u'\n';
}

} // namespace

namespace MeetingFile {

QString meetingsDirectory()
{
    return DataFolder::configDir() + u"/meetings"_s;
}

QString elapsedString(double seconds)
{
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? static_cast<qint64>(seconds) : 0;
    return u"%1:%2"_s.arg(whole / 60).arg(whole % 60, 2, 10, QChar(u'0'));
}

QString fileName(const QDateTime &start)
{
    return u"meeting_"_s + start.toLocalTime().toString(u"yyyy-MM-dd_HH-mm-ss"_s) + u".md"_s;
}

QString exportFileName(const QString &stem, const QString &fallback, const QString &extension)
{
    // A name never holds more UTF-16 units than UTF-8 bytes: the first 255 units of what is
    // left after the leading dots and blanks are all that can fit, whatever the title's length.
    // The save dialog reads its name field too: a double quote there makes a list of names (the
    // first one quoted is saved, without the extension) and a leading "~" a user's home folder.
    // Neither is proposed: a double quote becomes "'" and a leading "~" goes with the dots.
    qsizetype first = 0;
    while (first < stem.size()
           && (stem.at(first) == u'.' || stem.at(first) == u'~' || stem.at(first).isSpace()
               || stem.at(first).category() == QChar::Other_Control))
        ++first;
    QString name = stem.mid(first, NAME_MAX);
    for (QChar &c : name) {
        if (c == u'/')
            c = u'_';
        else if (c == u'"')
            c = u'\'';
        else if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    const qsizetype budget = NAME_MAX - extension.toUtf8().size();
    // The longest run of whole graphemes that fits the bytes left for the stem.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype fits = 0;
    qsizetype bytes = 0;
    for (qsizetype from = 0, to = graphemes.toNextBoundary(); to > 0; from = to, to = graphemes.toNextBoundary()) {
        bytes += QStringView(name).sliced(from, to - from).toUtf8().size();
        if (bytes > budget)
            break;
        fits = to;
    }
    name = name.left(fits).trimmed();
    return name.isEmpty() ? fallback : name + extension;
}

QString displayDateTime(const QDateTime &dateTime, const QLocale &locale)
{
    // Qt has no medium date style: the long one without the weekday and with abbreviated
    // month names comes closest ("MMM d, yyyy" in American English, "d. MMM yyyy" in German).
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    // Never destroyed: meetings are listed on the task pool, also while the program ends.
    static const auto *weekday = new QRegularExpression(u"dddd[,.]?\\s*"_s);
    dateFormat.remove(*weekday);
    dateFormat.replace(u"MMMM"_s, u"MMM"_s);
    // The short time style, whose seconds some locales carry ("HH:mm:ss" in the C locale):
    // a meeting's start is shown to the minute.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    static const auto *seconds = new QRegularExpression(u"[:.]?s{1,2}"_s);
    timeFormat.remove(*seconds);
    const QDateTime local = dateTime.toLocalTime();
    return locale.toString(local.date(), dateFormat.trimmed()) + u", "_s
        + locale.toString(local.time(), timeFormat.trimmed());
}

QString speakerName(const MeetingRecord &record, const Speaker &speaker)
{
    const auto found = record.speakerNames.constFind(speaker.id);
    return found != record.speakerNames.constEnd() ? *found : speaker.label;
}

qsizetype cutToKeptNotes(QString &notes)
{
    if (notes.size() <= maxUserNotesChars)
        return 0;
    qsizetype keep = maxUserNotesChars;
    if (notes.at(keep - 1).isHighSurrogate())
        --keep;
    const qsizetype dropped = notes.size() - keep;
    notes.truncate(keep);
    return dropped;
}

QString keptUserNotes(const QString &notes)
{
    QString kept = notes.trimmed();
    if (const qsizetype dropped = cutToKeptNotes(kept); dropped > 0)
        kept = kept.trimmed() + u"\n\n"_s + userNotesCutLine(dropped);
    return kept;
}

QString userNotesCutLine(qsizetype dropped)
{
    return u"*%1 more characters of these notes were not kept: a meeting keeps %2 characters of notes.*"_s.arg(
        QLocale().toString(dropped), QLocale().toString(maxUserNotesChars));
}

} // namespace MeetingFile

namespace {

// The document of notesMarkdown up to its transcript lines ("## Transcript" and the empty line
// after it included).
QString documentHead(const MeetingRecord &record, const MeetingFile::TranscriptFacts &facts, const QDateTime &now)
{
    using namespace MeetingFile;
    QString out;
    QString title = u"Meeting Notes"_s;
    if (record.enhancedNotes && !record.enhancedNotes->title.isEmpty())
        title = record.enhancedNotes->title;
    else if (!record.subject.isEmpty())
        title = record.subject;
    out += u"# "_s + oneLine(title) + u"\n\n"_s;

    const QDateTime start = record.meetingStartTime ? *record.meetingStartTime
        : record.recordingStart                     ? *record.recordingStart
                                                    : now;
    out += u"**Date:** "_s + displayDateTime(start) + u"  \n"_s;
    out += u"**Duration:** "_s + elapsedString(record.elapsedTime) + u"  \n"_s;

    if (!facts.speakers.empty()) {
        QStringList names;
        for (const Speaker &speaker : facts.speakers)
            names << oneLine(speakerName(record, speaker));
        out += u"**Attendees:** "_s + names.join(u", "_s) + u"  \n"_s;
    }
    if (record.meetingTemplate != MeetingTemplate::general)
        out += u"**Template:** "_s + MeetingTemplates::displayName(record.meetingTemplate) + u"  \n"_s;
    out += u'\n';

    if (const auto &notes = record.enhancedNotes) {
        if (!notes->summary.isEmpty())
            out += u"## Summary\n\n"_s + notes->summary + u"\n\n"_s;
        appendList(out, u"Key Decisions"_s, notes->keyDecisions, u"- "_s);
        appendList(out, u"Action Items"_s, notes->actionItems, u"- [ ] "_s);
        appendList(out, u"Discussion Points"_s, notes->discussionPoints, u"- "_s);
        appendList(out, u"Follow-ups"_s, notes->followUps, u"- "_s);
    }

    // The user's notes are here only: the reader finds them under this heading (MeetingLibrary).
    const QString userNotes = keptUserNotes(record.userNotes);
    if (!userNotes.isEmpty())
        out += u"## My Notes\n\n"_s + userNotes + u"\n\n"_s;

    out += u"## Transcript\n\n"_s;
    return out;
}

} // namespace

namespace MeetingFile {

TranscriptFacts transcriptFacts(const MeetingRecord &record)
{
    TranscriptFacts facts;
    facts.speakers = uniqueSpeakers(record.segments);
    facts.lines = qsizetype(record.segments.size());
    if (!record.bookmarks.isEmpty()) {
        for (const TranscriptSegment &segment : inTranscriptOrder(record)) {
            if (record.bookmarks.contains(segment.index))
                facts.bookmarkStamps << stampOf(segment.timestamp);
        }
    }
    return facts;
}

QString transcriptLine(const MeetingRecord &record, const TranscriptSegment &segment)
{
    return u"**["_s + stampOf(segment.timestamp) + u"] "_s + lineName(speakerName(record, segment.speaker)) + u":**"_s
        + (record.bookmarks.contains(segment.index) ? kStar : QString()) + u' ' + lineText(segment.text) + u"\n\n"_s;
}

QString cutLine(qsizetype left)
{
    return u"*The last %1 lines of the transcript were not kept: a meeting file holds at most %2 MB.*\n\n"_s.arg(left).arg(
        MeetingLibrary::maxFileBytes / (1024 * 1024));
}

QString documentHead(const MeetingRecord &record, const TranscriptFacts &facts, const QDateTime &now)
{
    return ::documentHead(record, facts, now);
}

QString notesMarkdown(const MeetingRecord &record, const QDateTime &now)
{
    QString out = documentHead(record, transcriptFacts(record), now);
    for (const TranscriptSegment &segment : inTranscriptOrder(record))
        out += transcriptLine(record, segment);
    return out;
}

std::optional<FileParts> fileParts(const MeetingRecord &record, const QDateTime &now)
{
    const TranscriptFacts facts = transcriptFacts(record);
    FileParts parts{documentHead(record, facts, now).toUtf8(), {}, metadataBlock(record, facts).toUtf8()};
    const std::vector<TranscriptSegment> ordered = inTranscriptOrder(record);
    const qsizetype budget = MeetingLibrary::maxFileBytes - parts.head.size() - parts.block.size();
    if (budget < cutLineRoom)
        return std::nullopt;
    parts.lines.reserve(std::min<qsizetype>(budget, 64 * qsizetype(ordered.size())));
    qsizetype written = 0;
    for (; written < qsizetype(ordered.size()); ++written) {
        const QByteArray line = transcriptLine(record, ordered[size_t(written)]).toUtf8();
        if (parts.lines.size() + line.size() > budget - cutLineRoom)
            break;
        parts.lines += line;
    }
    if (const qsizetype left = qsizetype(ordered.size()) - written; left > 0) {
        parts.lines += cutLine(left).toUtf8();
        parts.linesLeftOut = left;
        appLog(u"[Murmo] ERROR: Meeting file over %1 MB: its last %2 transcript lines were not kept"_s
                   .arg(MeetingLibrary::maxFileBytes / (1024 * 1024))
                   .arg(left));
    }
    return parts;
}

std::optional<QByteArray> fileBytes(const MeetingRecord &record, const QDateTime &now)
{
    std::optional<FileParts> parts = fileParts(record, now);
    if (!parts)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(parts->head.size() + parts->lines.size() + parts->block.size());
    bytes += parts->head;
    bytes += parts->lines;
    bytes += parts->block;
    return bytes;
}

bool hasContent(const MeetingRecord &record)
{
    return !record.segments.empty() || !keptUserNotes(record.userNotes).isEmpty();
}

QString escapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case u'\\': out += u"\\\\"_s; break;
        case u'\r': out += u"\\r"_s; break;
        case u'\n': out += u"\\n"_s; break;
        case u'|': out += u"\\|"_s; break;
        case u'=': out += u"\\="_s; break;
        default: out += c;
        }
    }
    return out;
}

QString unescapeValue(const QString &value)
{
    if (!value.contains(u'\\'))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(i + 1);
        switch (next.unicode()) {
        case u'\\': out += u'\\'; break;
        case u'r': out += u'\r'; break;
        case u'n': out += u'\n'; break;
        case u'|': out += u'|'; break;
        case u'=': out += u'='; break;
        default: out += c; out += next; break; // unknown escape: kept as written
        }
        ++i;
    }
    return out;
}

QString metadataBlock(const MeetingRecord &record)
{
    return metadataBlock(record, transcriptFacts(record));
}

QString metadataBlock(const MeetingRecord &record, const TranscriptFacts &facts)
{
    QString out = u"\n\n<!-- MURMO_META\n"_s;
    out += u"subject: "_s + escapeValue(record.subject) + u'\n';
    out += u"duration: "_s + elapsedString(record.elapsedTime) + u'\n';
    out += u"segments: "_s + QString::number(facts.lines) + u'\n';
    out += u"speakers: "_s + QString::number(facts.speakers.size()) + u'\n';
    out += u"template: "_s + MeetingTemplates::rawValue(record.meetingTemplate) + u'\n';
    out += u"mode: "_s + MeetingModes::rawValue(record.meetingMode) + u'\n';
    if (!record.speakerNames.isEmpty()) {
        QStringList entries;
        for (const Speaker &speaker : facts.speakers) {
            const auto found = record.speakerNames.constFind(speaker.id);
            if (found != record.speakerNames.constEnd())
                entries << escapeValue(speaker.label) + u'=' + escapeValue(*found);
        }
        out += u"speakerNames: "_s + entries.join(u'|') + u'\n';
    }
    if (!record.bookmarks.isEmpty())
        out += u"bookmarks: "_s + facts.bookmarkStamps.join(u',') + u'\n';
    out += u"MURMO_META -->\n"_s;
    return out;
}

QString transcriptText(const MeetingRecord &record)
{
    QStringList elements;
    if (!record.subject.isEmpty())
        elements << u"Subject: "_s + record.subject << QString();
    for (const TranscriptSegment &segment : inTranscriptOrder(record)) {
        elements << u"["_s + stampOf(segment.timestamp) + u"] "_s + speakerName(record, segment.speaker) + u": "_s
                + segment.text;
    }
    return elements.join(u"\n\n"_s);
}

} // namespace MeetingFile

MeetingFileWriter::MeetingFileWriter(QString directory)
    : directory_(std::move(directory))
{
}

QString MeetingFileWriter::pathFor(const QDateTime &start, bool newMeeting)
{
    if (!path_.isEmpty() && pathStart_ == start)
        return path_;
    // A new meeting never replaces another one's file (a clock set back can repeat a second),
    // nor the live copy of one that was being recorded when a program ended.
    const QString base = MeetingFile::fileName(start);
    const QString stem = base.chopped(3);
    QString path = QDir(directory_).filePath(base);
    for (int n = 2; newMeeting && (QFileInfo::exists(path) || QFileInfo::exists(LiveMeetingFile::pathFor(path))); ++n)
        path = QDir(directory_).filePath(stem + u'_' + QString::number(n) + u".md"_s);
    pathStart_ = start;
    path_ = path;
    return path_;
}

bool MeetingFileWriter::write(const QString &path, const MeetingRecord &record, QString *reason)
{
    if (!DataFolder::ensureFolder(directory_)) { // private (0700), as the data folder
        *reason = u"cannot create the folder "_s + directory_;
        return false;
    }
    // Never a file the library would not read back.
    const std::optional<QByteArray> content = MeetingFile::fileBytes(record);
    if (!content) {
        *reason = u"over the %1 MB a meeting file holds"_s.arg(MeetingLibrary::maxFileBytes / (1024 * 1024));
        return false;
    }
    QString failure;
    if (!AtomicFile::write(path, *content, &failure)) {
        *reason = failure.isEmpty() ? u"the file could not be written"_s : failure;
        return false;
    }
    return true;
}

QString MeetingFileWriter::plannedPath(const MeetingRecord &record, const QDateTime &now)
{
    if (directory_.isEmpty())
        return {};
    const QDateTime start = record.recordingStart ? *record.recordingStart
        : record.meetingStartTime                  ? *record.meetingStartTime
                                                   : now;
    return pathFor(start, true);
}

bool MeetingFileWriter::saveTranscript(const MeetingRecord &record, const QDateTime &now)
{
    if (!MeetingFile::hasContent(record) || directory_.isEmpty())
        return false;
    const QString path = plannedPath(record, now);
    QString reason;
    if (!write(path, record, &reason)) {
        appLog(u"[Murmo] ERROR: Meeting transcript not saved to "_s + path + u": "_s + reason);
        return false;
    }
    appLog(u"[Murmo] Meeting transcript saved to "_s + path);
    return true;
}

bool MeetingFileWriter::resaveWithEnhancedNotes(const MeetingRecord &record)
{
    if (!MeetingFile::hasContent(record) || directory_.isEmpty())
        return false;
    const std::optional<QDateTime> start = record.recordingStart ? record.recordingStart : record.meetingStartTime;
    if (!start)
        return false;
    const QString path = pathFor(*start, false);
    QString reason;
    if (!write(path, record, &reason)) {
        appLog(u"[Murmo] ERROR: Meeting not re-saved to "_s + path + u": "_s + reason);
        return false;
    }
    // The same re-save writes late chunks after a stop (and at quit), when there may be no
    // notes yet: only a save that holds notes says so.
    if (record.enhancedNotes)
        appLog(u"[Murmo] Meeting re-saved with enhanced notes"_s);
    else
        appLog(u"[Murmo] Meeting transcript saved to "_s + path);
    return true;
}
