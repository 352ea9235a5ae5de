// The meeting file reader on any file: the folder listing (as a markdown and as a legacy file),
// every parser, search and snippet, and the content-line filter. Then the writer's promise:
// a segment whose speaker name and text come from the input reads back as one segment with
// that name and text, and the user's notes (the input again) as the meeting keeps them.
#include "FuzzSupport.h"
#include "MeetingFile.h"
#include "MeetingLibrary.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <cstdlib>

namespace {

// A name of letters, digits, spaces, colons and stars, trimmed: the names the writer promises
// to keep as they are (the reader trims the line, and ":**" closes the name).
QString plainName(QStringView raw)
{
    QString name;
    for (QChar c : raw) {
        if (c.isLetterOrNumber() || c == u' ' || c == u':' || c == QChar(0x2B50))
            name += c;
    }
    return name.trimmed();
}

void checkRoundTrip(const QString &input)
{
    const qsizetype split = input.indexOf(u'\n');
    const QString name = plainName(split < 0 ? QStringView() : QStringView(input).first(split));
    const QString text = split < 0 ? input : input.sliced(split + 1);
    // The line keeps the text on one line (line breaks become spaces) and the reader trims
    // its end; a no-break space before a star is the writer's own mark.
    QString expected = text;
    expected.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
    while (!expected.isEmpty() && (expected.back() == u' ' || expected.back() == u'\t'))
        expected.chop(1);
    if (expected.isEmpty() || expected.contains(QChar(0x00A0)) || expected.startsWith(u' ')
        || expected.startsWith(u'\t'))
        return;

    MeetingRecord record;
    record.recordingStart = QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9));
    TranscriptSegment segment;
    segment.timestamp = 1;
    segment.text = text;
    segment.speaker = Speaker{0, QStringLiteral("Speaker 1"), QStringLiteral("S"), speakerColorForId(0)};
    record.segments = {segment};
    record.speakerNames = {{0, name}};
    record.userNotes = text;
    const QString content = MeetingFile::notesMarkdown(record) + MeetingFile::metadataBlock(record);
    const PastMeeting read = MeetingLibrary::readPastMeeting(QStringLiteral("meeting.md"), content);
    if (read.segments.size() != 1 || read.segments[0].speakerLabel != name || read.segments[0].text != expected
        || read.userNotes != MeetingFile::keptUserNotes(text) || read.enhancedNotes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = Fuzz::privateHome() + QStringLiteral("/meetings");
    Fuzz::clearFolder(folder);
    Fuzz::writeFile(folder + QStringLiteral("/meeting_2025-03-03_14-05-09.md"), data, size);
    Fuzz::writeFile(folder + QStringLiteral("/meeting_2025-03-03_14-05-10.txt"), data, size);

    const std::vector<PastMeeting> meetings = MeetingLibrary::loadPastMeetings(folder);
    QStringList ids;
    for (const PastMeeting &meeting : meetings)
        ids << meeting.id;
    for (const QString &query : {QStringLiteral("budget"), QStringLiteral("MURMO_META"), QStringLiteral("[0:0")}) {
        std::vector<MeetingLibrary::PastMeetingSearchHit> expected;
        for (const PastMeeting &meeting : MeetingLibrary::filteredPastMeetings(meetings, query))
            expected.push_back({meeting.id, MeetingLibrary::searchSnippet(meeting, query).value_or(QString())});
        // The search of the files finds the same meetings and snippets as the one of the meetings read.
        if (MeetingLibrary::searchPastMeetings(folder, ids, query) != expected)
            std::abort();
    }
    for (const PastMeeting &meeting : meetings)
        (void)meeting.displayTitle();

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    bool insideMetadata = false;
    for (QStringView line : QStringView(text).split(u'\n'))
        (void)MeetingLibrary::isMeetingContentLine(line, insideMetadata);
    (void)MeetingLibrary::parseLegacyHeader(text);
    if (!decoder.hasError())
        checkRoundTrip(text);
    return 0;
}
