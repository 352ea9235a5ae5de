/*
 * Counts and cuts text with Qt's grapheme boundary finder, and judges by single code points how a
 * text field or a terminal would step over the same text. The two judging functions first join
 * surrogate pairs into code points. The terminal count also asks the C library for widths, under a
 * UTF-8 locale that is made once and switched on only around each measurement.
 */
#include "Graphemes.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <locale.h>
#include <wchar.h>

namespace Graphemes {

qsizetype characterCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0, so each further boundary ends one character: "e", U+0301, "a" has
    // boundaries at 2 and 3, which makes 2.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString firstCharacters(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    if (text.size() <= count)
        return text; // never more characters than UTF-16 units
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype n = 0; n < count; ++n) {
        if (finder.toNextBoundary() == -1)
            return text;
    }
    // The position is a UTF-16 index on a boundary: for "e", U+0301, "a", "b" and a count of 2 it
    // is 3, so the mark stays with its letter.
    return text.left(finder.position());
}

QString lastCharacters(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    for (qsizetype n = 0; n < count; ++n) {
        // The start of the text is a boundary: -1 only when it is passed.
        if (finder.toPreviousBoundary() <= 0)
            return text;
    }
    return text.mid(finder.position());
}

namespace {

// The code points of `text`, a lone surrogate as it is.
QList<char32_t> codePoints(const QString &text)
{
    QList<char32_t> points;
    points.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            points << QChar::surrogateToUcs4(c, text[i + 1]);
            ++i;
        } else {
            points << c.unicode();
        }
    }
    return points;
}

// The C library's width of a code point in a UTF-8 locale, as readline measures it (-1 for one
// it does not know); nothing without a UTF-8 locale. The locale is set for this thread alone
// while it measures.
std::optional<int> utf8Width(char32_t point)
{
    // The first name the system has wins. The locale is kept for the life of the program, so later
    // calls pay only for the switch.
    static const locale_t utf8 = [] {
        for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            if (const locale_t locale = newlocale(LC_CTYPE_MASK, name, locale_t(nullptr)))
                return locale;
        }
        return locale_t(nullptr);
    }();
    if (!utf8)
        return std::nullopt;
    // The thread's earlier locale must be put back before returning, or other code on this thread
    // would run with this one.
    const locale_t previous = uselocale(utf8);
    const int width = wcwidth(wchar_t(point));
    uselocale(previous);
    return width;
}

} // namespace

bool stepsAlikeInEveryField(const QString &text)
{
    const QList<char32_t> points = codePoints(text);
    // Each character holds at least one code point, so equal totals mean that each holds exactly
    // one. Empty text passes with 0 on both sides.
    if (characterCount(text) != points.size())
        return false;
    for (const char32_t point : points) {
        switch (QChar::category(point)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_Control:
            return false;
        default:
            break;
        }
        // Standing alone, these pass the count above, and their categories are ordinary symbols or
        // letters, so they need a test by range.
        const bool regionalIndicator = point >= 0x1F1E6 && point <= 0x1F1FF;
        const bool emojiModifier = point >= 0x1F3FB && point <= 0x1F3FF;
        const bool hangulJamo = (point >= 0x1100 && point <= 0x11FF) || (point >= 0xA960 && point <= 0xA97F)
            || (point >= 0xD7B0 && point <= 0xD7FF);
        if (regionalIndicator || emojiModifier || hangulJamo)
            return false;
    }
    return true;
}

std::optional<qsizetype> terminalBackSpaces(const QString &text)
{
    qsizetype presses = 0;
    bool first = true;
    for (const char32_t point : codePoints(text)) {
        // ASCII is counted without asking for a width, so plain ASCII text gets an answer even
        // without a UTF-8 locale.
        bool hasWidth = point < 0x80;
        if (!hasWidth) {
            const std::optional<int> width = utf8Width(point);
            if (!width)
                return std::nullopt;
            // A width of -1 (unknown) counts as no width, like 0: "a", U+0301, "b" gives 2
            // presses.
            hasWidth = *width > 0;
        }
        if (first && !hasWidth)
            return std::nullopt;
        first = false;
        if (hasWidth)
            ++presses;
    }
    return presses;
}

} // namespace Graphemes
