#include "TextBlocks.h"

#include <algorithm>

namespace TextBlocks {

namespace {

// The breaks a plain text item starts a new line at.
bool isLineBreak(QChar c)
{
    return c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

qsizetype blockEnd(QStringView text, qsizetype from, Limits limits)
{
    const qsizetype chars = std::max<qsizetype>(limits.chars, 2);
    const qsizetype window = std::min(text.size(), from + chars);
    qsizetype lastBreak = -1;
    qsizetype breaks = 0;
    for (qsizetype i = from; i < window; ++i) {
        if (!isLineBreak(text[i]))
            continue;
        lastBreak = i;
        if (++breaks >= limits.lines)
            return i + 1;
    }
    if (window == text.size())
        return window;
    if (lastBreak >= 0)
        return lastBreak + 1;
    // One line longer than the block, which shows as two lines where the blocks meet: between
    // two sentences where one ends in the last half, else words stay whole where a space lies
    // in the last fifth.
    const QStringView stretch = text.sliced(from, chars);
    for (qsizetype i = chars - 1; i >= chars / 2; --i) {
        if (stretch[i] == u' ' && (stretch[i - 1] == u'.' || stretch[i - 1] == u'?' || stretch[i - 1] == u'!'))
            return from + i + 1;
    }
    const qsizetype space = stretch.lastIndexOf(u' ');
    if (space >= chars * 4 / 5)
        return from + space + 1;
    qsizetype end = window;
    if (text[end - 1].isHighSurrogate())
        --end;
    // A combining mark goes with the letter before it (a few at most; a run of marks is cut).
    for (qsizetype back = 0; back < 8 && end - 1 > from && text[end].isMark(); ++back)
        --end;
    return end;
}

QList<std::pair<qsizetype, qsizetype>> blocks(QStringView text, Limits limits)
{
    QList<std::pair<qsizetype, qsizetype>> result;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = blockEnd(text, start, limits);
        result.append({start, end - start});
        start = end;
    }
    return result;
}

QStringView head(QStringView text, Limits limits)
{
    return text.isEmpty() ? text : text.first(blockEnd(text, 0, limits));
}

} // namespace TextBlocks
