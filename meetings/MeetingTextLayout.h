#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The parts of a markdown meeting text (MeetingFile.h writes it), found once, and the small
// parsers that the readers of those parts share; for the meeting file's readers only.
namespace MeetingLibrary::files {

inline const QString kOpenMarker = QStringLiteral("<!-- MURMO_META");
inline const QString kCloseMarker = QStringLiteral("MURMO_META -->");

// Decimal with an optional sign; anything else, overflow included, gives 0.
qint64 parseInteger(QStringView s);

// Splits at `separator` where it is not escaped by a backslash; pieces stay escaped.
QList<QStringView> splitUnescaped(QStringView s, QChar separator);

// Offset of `line`, a view into `text`, from the start of `text`.
inline qsizetype offsetIn(QStringView text, QStringView line)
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
struct MeetingTextLayout {
    std::optional<BlockRange> block;
    TranscriptRange transcript;
    qsizetype userNotesBegin = -1;
    qsizetype userNotesEnd = -1;
};

MeetingTextLayout findLayout(QStringView text);

} // namespace MeetingLibrary::files
