/*
 * Checks how NumberWords turns one spoken or decimal number into a signed 64-bit value, and how
 * its word list is ordered. Both tests are table or list driven and share no state, so they can
 * run in any order.
 */
#include "NumberWords.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

// Readable failure messages for QString values.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

TEST(NumberWordsTest, ValueReadsWordsAndDecimals)
{
    struct Case {
        QString word;
        std::optional<qint64> value;
    };
    // The limits are tested from both sides: 9223372036854775807 is read, one more gives no value
    // instead of wrapping. The minimum comes from numeric_limits because C++ reads its literal
    // form as a minus applied to a number too large for qint64.
    const Case cases[] = {
        {u"Seventeen"_s, 17},
        {u"ninety"_s, 90},
        {u"42"_s, 42},
        {u"-3"_s, -3},
        {u"+5"_s, 5},
        {u"9223372036854775807"_s, 9223372036854775807LL},
        {u"-9223372036854775808"_s, std::numeric_limits<qint64>::min()},
        {u"9223372036854775808"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"+"_s, std::nullopt},
        {u"4x"_s, std::nullopt},
        {u"hundred"_s, std::nullopt},
        {u"twenty one"_s, std::nullopt},
        {u"\u0664\u0662"_s, std::nullopt}, // Arabic-Indic digits are not decimal ASCII
    };
    for (const Case &c : cases)
        EXPECT_EQ(NumberWords::value(c.word), c.value) << c.word.toStdString();
}

TEST(NumberWordsTest, PatternListsLongestWordsFirst)
{
    const QStringList words = NumberWords::pattern().split(u'|');
    ASSERT_EQ(words.size(), 28);
    EXPECT_EQ(NumberWords::table().size(), 28);
    // Starts at 1 so that i - 1 is valid. In a regular expression alternation the first branch
    // that fits wins, so "four" ahead of "fourteen" would match just the first four letters.
    for (qsizetype i = 1; i < words.size(); ++i)
        EXPECT_GE(words[i - 1].size(), words[i].size()) << words[i].toStdString();
    EXPECT_TRUE(words.indexOf(u"fourteen"_s) < words.indexOf(u"four"_s));
}
