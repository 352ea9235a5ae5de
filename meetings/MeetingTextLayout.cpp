/*
 * Finds where the parts of a meeting text lie, as offsets into the text, and parses small values.
 * The layout comes from one pass over the lines that notes the last metadata block, the last
 * transcript heading before it and the first user notes heading; a second look is taken only when
 * that pass finds no complete block. The number and split helpers stand apart from it and keep no
 * state.
 */
#include "MeetingTextLayout.h"

#include "BlankTrim.h"
#include "MeetingFileVersion.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace MeetingLibrary::files {

// Takes an optional sign and ASCII digits only; an empty text, a lone sign, any other character or
// an overflow gives 0, so a caller can't tell these from a real 0.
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
        // Tested before multiplying, since signed overflow is undefined: after 922337203685477580
        // a digit 7 still fits, an 8 gives 0.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The pieces are views into `s`, valid only as long as its text, and keep their backslashes: with
// separator '|', "a\|b|c" gives "a\|b" and "c". An empty text gives one empty piece.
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

MeetingTextLayout findLayout(QStringView text)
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
        // Cheap way past most lines: the markers and headings looked for start with one of these
        // characters.
        if (line.isEmpty() || (line[0] != u'<' && line[0] != u'M' && line[0] != u'#'))
            return true;
        if (line == kOpenMarker) {
            lastOpen = offsetIn(text, line);
            // A later opening marker starts over, so a closing marker pairs only with the last one
            // before it.
            closeAfter = -1;
            // Saved here because heading lines inside or after the block would overwrite
            // `heading`.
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

    MeetingTextLayout layout;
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

    // A user notes heading after the transcript heading is transcript text, not a section.
    const qsizetype userNotesEnd = transcript.heading >= 0 ? transcript.heading : transcript.end;
    if (firstUserNotes >= 0 && firstUserNotes < userNotesEnd) {
        layout.userNotesBegin = firstUserNotes;
        layout.userNotesEnd = userNotesEnd;
    }
    return layout;
}

} // namespace MeetingLibrary::files
