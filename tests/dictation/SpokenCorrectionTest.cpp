#include "SpokenCorrection.h"

#include "ScreenTerms.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(SpokenCorrectionTest, FindsTheCorrection)
{
    const struct {
        const char *name;
        QString dictated;
        std::optional<QString> correction;
    } cases[] = {
        {"i meant", u"I meant Katie."_s, u"Katie"_s},
        {"no, i meant: as recognisers write it", u"No, I meant Katie."_s, u"Katie"_s},
        {"no i meant", u"no I meant Katie"_s, u"Katie"_s},
        {"only punctuation left", u"I meant ."_s, std::nullopt},
        {"opening needs its space", u"I meant"_s, std::nullopt},
        {"lower-case correction", u"change that to tomorrow"_s, u"tomorrow"_s},
        {"each opening", u"Replace with John Smith!"_s, u"John Smith"_s},
        {"leading quote does not eat letters", u"\u201cI said Paris.\u201d"_s, u"Paris"_s},
        {"ordinary dictation", u"I mean it."_s, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SpokenCorrection::correctionIn(c.dictated), c.correction) << c.name;
}

TEST(SpokenCorrectionTest, AppliesToThePreviousInsertion)
{
    const ScreenTerms::WordList english({u"tuesday"_s, u"fine"_s});
    // replacedKey is the replaced word in lower case without punctuation, and is empty when text
    // is appended, replaced whole or left alone. With "John Smith" over "Jon Smith." only "jon"
    // differs, so that is the key. "now" and "zoo" are long enough to be replaced, "ok" is not.
    // "Kathy" in the seven-word case lies before the last five words, so "zoo" gives way instead.
    const struct {
        const char *name;
        QString lastText;
        QString correction;
        QString newText;
        QString replacedKey;
        bool learns;
    } cases[] = {
        {"full stop kept", u"I met Kathy."_s, u"Katie"_s, u"I met Katie."_s, u"kathy"_s, true},
        {"lower-case correction of an ordinary word: no rule", u"Meet me Tuesday."_s,
         u"tomorrow"_s, u"Meet me tomorrow."_s, u"tuesday"_s, false},
        {"different sound: no rule", u"Call Brenda now"_s, u"Katie"_s, u"Call Brenda Katie"_s,
         u"now"_s, false},
        {"two words replace the aligned run", u"Send it to Jon Smith."_s, u"John Smith"_s,
         u"Send it to John Smith."_s, u"jon"_s, true},
        {"no long word: appended", u"ok"_s, u"fine"_s, u"ok fine"_s, QString(), false},
        {"four words replace everything", u"I met Kathy."_s, u"I met Katie today"_s,
         u"I met Katie today"_s, QString(), false},
        {"only the last five words", u"Kathy said we go to the zoo"_s, u"Katie"_s,
         u"Kathy said we go to the Katie"_s, u"zoo"_s, false},
        // What already stands is not put in another word's place.
        {"the word already stands", u"The sky is blue."_s, u"blue"_s, u"The sky is blue."_s, QString(), false},
        {"the words already stand in a row", u"Send it to Jon Smith."_s, u"jon smith"_s,
         u"Send it to Jon Smith."_s, QString(), false},
        {"four words that already stand", u"We will meet at the station today"_s, u"meet at the station"_s,
         u"We will meet at the station today"_s, QString(), false},
    };
    for (const auto &c : cases) {
        const SpokenCorrection::Edit edit = SpokenCorrection::applyCorrection(c.lastText, c.correction);
        EXPECT_EQ(edit.newText, c.newText) << c.name;
        // No column of its own is needed: a correction that already stands leaves the text as it
        // was, and the other edits change it.
        EXPECT_EQ(edit.alreadyStands, c.newText == c.lastText) << c.name;
        EXPECT_EQ(edit.replacedKey, c.replacedKey) << c.name;
        // Learning needs a replaced word that sounds like the correction: "kathy" and "Katie"
        // pass, "now" and "Katie" do not.
        EXPECT_EQ(SpokenCorrection::mayLearn(edit, &english), c.learns) << c.name;
    }
}

// Only the end that changes is selected and pasted over: the field keeps the common beginning.
TEST(SpokenCorrectionTest, OnlyTheChangedEndIsReplaced)
{
    QString longText;
    // Ends at 1530 characters, 34 sentences of 45. The expected selection stays at 3, so its size
    // depends on the change and not on the length of the text.
    while (longText.size() < 1500)
        longText += u"The quick brown fox jumps over the lazy dog. "_s;
    const struct {
        const char *name;
        QString oldText, newText;
        qsizetype selectCount;
        QString pasted;
    } cases[] = {
        {"a word near the end", u"I met Kathy."_s, u"I met Katie."_s, 3, u"ie."_s},
        {"a long dictation", longText + u"I met Kathy."_s, longText + u"I met Katie."_s, 3, u"ie."_s},
        {"appended", u"ok"_s, u"ok fine"_s, 0, u" fine"_s},
        {"replaced whole", u"Send it today"_s, u"Call me back tomorrow please"_s, 13, u"Call me back tomorrow please"_s},
        {"unchanged", u"Same text"_s, u"Same text"_s, 0, QString()},
        // A character made of several code points is selected as one, and never split.
        {"accents", u"Caf\u0065\u0301 noir"_s, u"Caf\u0065\u0301 au lait"_s, 4, u"au lait"_s},
        {"a split cluster", u"e\u0301t\u00e9"_s, u"e\u0300t\u00e9"_s, 3, u"e\u0300t\u00e9"_s},
        {"emoji", u"Hi \U0001F44B Tom"_s, u"Hi \U0001F44B Tim"_s, 2, u"im"_s},
    };
    for (const auto &c : cases) {
        const SpokenCorrection::Replacement change = SpokenCorrection::changedEnd(c.oldText, c.newText);
        EXPECT_EQ(change.selectCount, c.selectCount) << c.name;
        EXPECT_EQ(change.text, c.pasted) << c.name;
    }
}

} // namespace
