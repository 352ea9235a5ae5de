#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

// How the windows cut a text that came from outside (an answer, notes, a transcript, a name)
// before a text item lays it out. A text item lays its whole text out at once, in one step of
// the main thread, and keeps every laid-out line: one line of 8 MB held a window for minutes
// and took hundreds of megabytes. A text is therefore drawn in blocks of a bounded size: in a
// list, which lays out only the blocks in view (TextBlockModel), or as its first block with a
// way to see the rest (LongText.qml). Linear in the text; pure functions, any thread.
namespace TextBlocks {

// What one block may hold. Bounded in characters and in lines: a text of short lines costs
// per line, a text of one line per character.
struct Limits
{
    qsizetype chars = 2000; // UTF-16 units
    qsizetype lines = 50;   // line breaks
};

// Where the block that starts at `from` ends (exclusive; `from` < text.size()): after its
// `lines`-th line break, or at the end of the text when that comes within `chars`; else after
// the last line break within `chars`. A longer line is cut where a reader least minds a new
// line: after the end of a sentence (". ", "? ", "! ") in the last half of `chars`, else after
// a space in the last fifth, else at `chars`, never inside a surrogate pair nor before a
// combining mark.
qsizetype blockEnd(QStringView text, qsizetype from, Limits limits = {});

// The blocks of `text`, as (start, length) pairs that cover it in order; none for an empty text.
QList<std::pair<qsizetype, qsizetype>> blocks(QStringView text, Limits limits = {});

// The first block of `text`: what a window shows of it in place.
QStringView head(QStringView text, Limits limits);

} // namespace TextBlocks
