#include "Graphemes.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString flag = u"\U0001F1EB\U0001F1F7"_s;          // two regional indicators: one flag
const QString thumbs = u"\U0001F44D\U0001F3FD"_s;        // emoji with a skin tone
const QString family = u"👨\u200d👩\u200d👧"_s;           // joined with zero-width joiners
const QString grin = u"\U0001F600"_s;                    // one code point, a surrogate pair

struct Cut {
    const char *name;
    QString text;
    qsizetype count;
    QString first;
    QString last;
};

} // namespace

// Every row cuts where UTF-16 units or code points would split a character.
TEST(Graphemes, CutsWholeCharacters)
{
    const Cut cuts[] = {
        {"combining marks", u"e\u0301\u0323xe\u0301"_s, 1, u"e\u0301\u0323"_s, u"e\u0301"_s},
        {"emoji modifier", thumbs + u"ab"_s + thumbs, 1, thumbs, thumbs},
        {"zero-width joiners", family + u"-"_s + family, 2, family + u"-"_s, u"-"_s + family},
        {"flag", u"abc"_s + flag, 2, u"ab"_s, u"c"_s + flag},
        // A count of units would end inside the surrogate pair (3 units, 2 characters).
        {"surrogate pair", u"a"_s + grin + u"b"_s + grin, 2, u"a"_s + grin, u"b"_s + grin},
        {"exactly all", u"e\u0301"_s + grin, 2, u"e\u0301"_s + grin, u"e\u0301"_s + grin},
        {"longer than the text", u"short"_s, 10, u"short"_s, u"short"_s},
        {"zero", u"abc"_s, 0, QString(), QString()},
        {"negative", u"abc"_s, -1, QString(), QString()},
        {"empty text", QString(), 3, QString(), QString()},
    };
    for (const Cut &cut : cuts) {
        SCOPED_TRACE(cut.name);
        EXPECT_EQ(Graphemes::firstCharacters(cut.text, cut.count), cut.first);
        EXPECT_EQ(Graphemes::lastCharacters(cut.text, cut.count), cut.last);
    }
}

TEST(Graphemes, CountsUserPerceivedCharacters)
{
    EXPECT_EQ(Graphemes::characterCount(u"a"_s + flag + u"e\u0301"_s), 3);
    EXPECT_EQ(Graphemes::characterCount(thumbs + family + grin), 3);
    EXPECT_EQ(Graphemes::characterCount(u"\r\n"_s), 1);
    EXPECT_EQ(Graphemes::characterCount(QString()), 0);
}

// Taking text back at the end of a field or a terminal line: a count is used only where every
// toolkit agrees with it, and BackSpace presses are counted as readline deletes.
TEST(Graphemes, StepsOfFieldsAndTerminals)
{
    const struct {
        const char *name;
        QString text;
        bool alike;                      // every field's cursor steps over it as Qt counts
        std::optional<qsizetype> presses; // BackSpace presses in a terminal
    } cases[] = {
        {"ASCII", u"hello."_s, true, 6},
        {"accented letters, composed", u"Grüße"_s, true, 5},
        {"a letter and its combining mark", u"Cafe\u0301"_s, false, 4},
        {"a Devanagari word with conjuncts", u"नमस्ते."_s, false, 5},
        {"a flag: two regional indicators", u"the 🇫🇷"_s, false, 6},
        {"an emoji of one code point", grin, true, 1},
        {"an emoji with a skin tone", thumbs, false, 2},
        {"emoji joined by zero-width joiners", family, false, 3},
        {"a precomposed Hangul syllable", u"한"_s, true, 1},
        {"a Hangul syllable of jamo", u"\u1112\u1161\u11AB"_s, false, 1},
        {"CJK", u"谢谢，好"_s, true, 4},
        // Its first press would delete the character before it as well.
        {"a combining mark first", u"\u0301x"_s, false, std::nullopt},
        {"nothing", QString(), true, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Graphemes::stepsAlikeInEveryField(c.text), c.alike) << c.name;
        EXPECT_EQ(Graphemes::terminalBackSpaces(c.text), c.presses) << c.name;
    }
}
