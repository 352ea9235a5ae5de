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

// Trims code points (not UTF-16 units) for which `drop` holds from both ends.
template<typename Predicate>
QString trimCodePoints(const QString &text, Predicate drop)
{
    const auto points = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = points.size();
    while (begin < end && drop(points[begin]))
        ++begin;
    while (end > begin && drop(points[end - 1]))
        --end;
    if (begin == 0 && end == points.size())
        return text;
    return QString::fromUcs4(points.constData() + begin, end - begin);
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
    const QString first = word.left(end == -1 ? word.size() : end);
    const auto points = first.toUcs4();
    if (points.size() == 1)
        return QChar::isUpper(points[0]);
    return first == first.toUpper() && first != first.toLower();
}

} // namespace DictationText
