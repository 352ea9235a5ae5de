/*
 * Turns number words and plain digit strings into 64-bit integers, and offers the words as a
 * regular expression alternation. value() looks in table() first and falls back to its own digit
 * parser; pattern() is joined from the keys of the same table, so a word it matches is one that
 * value() can read. Both are function-local statics, built on the first call while other threads
 * wait.
 */
#include "NumberWords.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace NumberWords {

const QHash<QString, qint64> &table()
{
    static const QHash<QString, qint64> words = {
        {QStringLiteral("zero"), 0},       {QStringLiteral("one"), 1},
        {QStringLiteral("two"), 2},        {QStringLiteral("three"), 3},
        {QStringLiteral("four"), 4},       {QStringLiteral("five"), 5},
        {QStringLiteral("six"), 6},        {QStringLiteral("seven"), 7},
        {QStringLiteral("eight"), 8},      {QStringLiteral("nine"), 9},
        {QStringLiteral("ten"), 10},       {QStringLiteral("eleven"), 11},
        {QStringLiteral("twelve"), 12},    {QStringLiteral("thirteen"), 13},
        {QStringLiteral("fourteen"), 14},  {QStringLiteral("fifteen"), 15},
        {QStringLiteral("sixteen"), 16},   {QStringLiteral("seventeen"), 17},
        {QStringLiteral("eighteen"), 18},  {QStringLiteral("nineteen"), 19},
        {QStringLiteral("twenty"), 20},    {QStringLiteral("thirty"), 30},
        {QStringLiteral("forty"), 40},     {QStringLiteral("fifty"), 50},
        {QStringLiteral("sixty"), 60},     {QStringLiteral("seventy"), 70},
        {QStringLiteral("eighty"), 80},    {QStringLiteral("ninety"), 90},
    };
    return words;
}

const QString &pattern()
{
    // Longest first, so that an alternation never stops at "four" inside "fourteen"; the
    // alphabetical tie-break only makes the string the same on every run.
    static const QString joined = [] {
        QStringList keys = table().keys();
        std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
            if (a.size() != b.size())
                return a.size() > b.size();
            return a < b;
        });
        return keys.join(QLatin1Char('|'));
    }();
    return joined;
}

std::optional<qint64> value(QStringView word)
{
    const auto found = table().constFind(word.toString().toLower());
    if (found != table().constEnd())
        return found.value();

    qsizetype i = 0;
    bool negative = false;
    if (!word.isEmpty() && (word[0] == u'+' || word[0] == u'-')) {
        negative = word[0] == u'-';
        i = 1;
    }
    // An empty word or a lone sign has no digits, and gives nothing instead of 0.
    if (i == word.size())
        return std::nullopt;
    // Accumulate towards the sign so that the most negative value still fits.
    qint64 result = 0;
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    for (; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        // One foreign character rejects the whole word: "12th" and "3.5" give nothing, not 12 or
        // 3.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (negative) {
            // Tested before multiplying, since signed overflow is undefined. Division rounds
            // towards zero, which makes the limit exact: for digit 8 it is -922337203685477580, so
            // "-9223372036854775808" passes, while for digit 9 it is -922337203685477579 and the
            // same prefix fails.
            if (result < (min + digit) / 10)
                return std::nullopt;
            result = result * 10 - digit;
        } else {
            if (result > (max - digit) / 10)
                return std::nullopt;
            result = result * 10 + digit;
        }
    }
    return result;
}

} // namespace NumberWords
