/*
 * Trims and splits dictated text and derives the values by which its words are compared. Both trim
 * functions hand a character test to one shared trimmer, which walks inwards from each end and
 * stops at the first code point the test rejects. wordKey() builds on that trimmer, while
 * startsWithCapital() looks only at the first grapheme cluster. The functions keep no state
 * between calls.
 */
#include "DictationText.h"

#include <QTextBoundaryFinder>

namespace DictationText {

namespace {

bool isInlineSpace(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool isPunctuation(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

// Trims code points (not UTF-16 units) for which `drop` holds from both ends. Walks the
// UTF-16 text in place: it runs over every word of long transcripts.
template<typename Predicate>
QString trimCodePoints(const QString &text, Predicate drop)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        const QChar c = text[begin];
        if (c.isHighSurrogate() && begin + 1 < end && text[begin + 1].isLowSurrogate()) {
            if (!drop(QChar::surrogateToUcs4(c, text[begin + 1])))
                break;
            begin += 2;
        } else {
            if (!drop(c.unicode()))
                break;
            ++begin;
        }
    }
    while (end > begin) {
        const QChar c = text[end - 1];
        // The check against `begin` keeps the pair lookup inside what the first loop left over; a
        // surrogate without its partner is tested as a single unit.
        if (c.isLowSurrogate() && end - 1 > begin && text[end - 2].isHighSurrogate()) {
            if (!drop(QChar::surrogateToUcs4(text[end - 2], c)))
                break;
            end -= 2;
        } else {
            if (!drop(c.unicode()))
                break;
            --end;
        }
    }
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

} // namespace

QString trimWhiteSpace(const QString &text)
{
    return trimCodePoints(text, isInlineSpace);
}

QString trimPunctuation(const QString &text)
{
    return trimCodePoints(text, isPunctuation);
}

QStringList wordsAtSpaces(const QString &text)
{
    return text.split(u' ', Qt::SkipEmptyParts);
}

QString wordKey(const QString &word)
{
    return trimPunctuation(word.toLower());
}

bool startsWithCapital(const QString &word)
{
    if (word.isEmpty())
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    // toNextBoundary() gives -1 when it finds no boundary, and the whole word then counts as the
    // first character.
    const QString first = word.left(end == -1 ? word.size() : end);
    const auto points = first.toUcs4();
    if (points.size() == 1)
        return QChar::isUpper(points[0]);
    // "E" followed by a combining acute accent equals its upper-case form and differs from its
    // lower-case one, so it passes; a digit with a combining mark equals both and fails.
    return first == first.toUpper() && first != first.toLower();
}

} // namespace DictationText
