/*
 * Turns stored meeting files back into PastMeeting values and copies such files whole.
 * loadPastMeeting checks the id, takes the file's version, reads the text of that version and
 * hands it to readPastMeeting, which parses markdown by its layout and plain text by its legacy
 * header. loadPastMeetings runs the same load for a list of ids on several threads.
 * copyMeetingFile goes its own way: it streams bytes between files, so neither the size cap nor
 * the decoding touches a copy.
 */
#include "MeetingFileReader.h"

#include "AppLog.h"
#include "MeetingFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace MeetingLibrary::files;

namespace MeetingLibrary {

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
    // The pattern checks digits only: a month 13 matches it and is caught here, where parsing
    // gives an invalid date.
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
        // The metadata, transcript and notes are all cut out by this one layout, so they agree on
        // where each part lies.
        const MeetingTextLayout layout = findLayout(text);
        MeetingMetadata meta = metadataIn(text, layout.block);
        meeting.subject = std::move(meta.subject);
        meeting.duration = std::move(meta.duration);
        // Both counts come from the metadata, so they are filled even when the transcript lines
        // are not parsed.
        meeting.segmentCount = meta.segments;
        meeting.speakerCount = meta.speakers;
        if (withSegments)
            meeting.segments = parseTranscriptLines(transcriptIn(text, layout));
        meeting.enhancedNotes = notesIn(text, layout);
        // Notes in the metadata block win; the document's own section is read only when the block
        // has none.
        meeting.userNotes = meta.userNotes.isEmpty() ? userNotesIn(text, layout) : std::move(meta.userNotes);
        meeting.speakerNames = std::move(meta.speakerNames);
        meeting.bookmarkedTimestamps = std::move(meta.bookmarks);
        meeting.meetingTemplate = MeetingTemplates::fromRawValue(meta.meetingTemplate);
        meeting.mode = MeetingModes::fromRawValue(meta.mode);
    } else {
        // The first matching line wins, since returning false ends the walk; 9 is the length of
        // the prefix, so "Subject: Budget" gives "Budget".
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
    // With "/" refused and the ending required, an id can only name an entry directly in the
    // directory, and ".." fails too.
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
    // The text of a cut file carries no sign of the cut, so the size in the version has to tell.
    meeting.headOnly = version->size > maxFileBytes;
    return meeting;
}

bool copyMeetingFile(const QString &from, const QString &to)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, and O_NOFOLLOW makes a link
    // fail; fstat then checks the type of what was really opened.
    const int fd = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    QSaveFile out(to);
    ok = ok && out.open(QIODevice::WriteOnly);
    // Set before the first byte is written, so the content is never on disk under wider
    // permissions.
    if (ok)
        ok = out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray block(1 << 20, Qt::Uninitialized);
    while (ok) {
        const ssize_t got = ::read(fd, block.data(), size_t(block.size()));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and the only good way out of the loop; a negative count is a
        // read error.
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

std::vector<PastMeeting> loadPastMeetings(const QString &directory, const QStringList &ids, bool withSegments)
{
    // One slot per id: each call writes only its own, so no lock is needed and the order of the
    // ids survives the threads.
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
