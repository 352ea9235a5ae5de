#include "SpacingAndCasing.h"

#include "Config.h"
#include "DataFolder.h"
#include "LearnedTerms.h"
#include "NameTagger.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The casing decision reads the shared settings, the shared learned terms and the shared
// name tagger; each test gives them known contents and puts them back.
class SpacingAndCasingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DataFolder::ensureDataFolder();
        Config::shared().setCustomVocabulary({u"KUBERNETES"_s, u"New York"_s});
        Config::shared().setProfessionVocabulary({u"Anamnesis"_s});
        NameTagger::setShared(std::make_shared<const NameTagger>(
            QStringList{u"Paris"_s, u"Bill"_s, u"bill"_s, u"appendix"_s, u"O'Brien"_s}));
    }

    void TearDown() override
    {
        Config::shared().setCustomVocabulary({});
        Config::shared().setProfessionVocabulary({});
        NameTagger::setShared(nullptr);
    }
};

TEST_F(SpacingAndCasingTest, MidSentenceAndLeadingSpace)
{
    struct Case {
        const char *why;
        QString before;
        QString newText;
        bool midSentence;
        bool space;
    };
    const Case cases[] = {
        {"comma continues", u"Dear team,"_s, u"Thanks for the update"_s, true, true},
        {"full stop ends", u"Done."_s, u"Next step"_s, false, true},
        {"question mark ends", u"Really?"_s, u"Yes"_s, false, true},
        {"line break", u"Hello\n"_s, u"World"_s, false, false},
        {"CR LF is one line break", u"Hello\r\n"_s, u"World"_s, false, false},
        {"paragraph separator", u"Hello\u2029"_s, u"World"_s, false, false},
        {"line break then spaces", u"we met\n   "_s, u"Then"_s, false, false},
        {"trailing space", u"we met "_s, u"Then"_s, true, false},
        {"shell prompt dollar", u"user@host:~$"_s, u"ls"_s, false, false},
        {"prompt ornament", u"~/src \u276F"_s, u"git status"_s, false, true},
        {"prompt greater-than", u"PS C:\\>"_s, u"dir"_s, false, true},
        {"lambda prompt", u"\u03BB"_s, u"ls"_s, false, true},
        {"percent is a prompt marker", u"up 50%"_s, u"Today"_s, false, true},
        {"opening parenthesis", u"see ("_s, u"Figure"_s, false, false},
        {"left curly quote", u"he said \u201C"_s, u"Hi"_s, false, false},
        {"em dash", u"wait\u2014"_s, u"No"_s, false, false},
        {"curly apostrophe ends a word", u"the users\u2019"_s, u"Files"_s, true, true},
        {"curly apostrophe starts the new text", u"the user"_s, u"\u2019s files"_s, true, false},
        {"comma starts the new text", u"word"_s, u", then"_s, true, false},
        {"right parenthesis starts the new text", u"word"_s, u")"_s, true, false},
        {"quotation mark starts the new text", u"he said"_s, u"\"Hi\""_s, true, false},
        {"quotation mark after a space", u"he said "_s, u"\"Hi\""_s, true, false},
        {"new text starts with white space", u"word"_s, u" next"_s, true, false},
        {"empty new text", u"word"_s, {}, true, false},
        {"empty before", {}, u"Hello"_s, false, false},
        {"only white space", u" \t "_s, u"Hello"_s, false, false},
        {"last line without letters", u"Intro\n:)"_s, u"Next"_s, false, true},
        {"digits count as text", u"chapter 7"_s, u"Begins"_s, true, true},
        {"combining mark keeps the letter whole", u"caf\u0065\u0301"_s, u"Latte"_s, true, true},
        {"dollar with a combining mark is no prompt", u"$\u0301"_s, u"x"_s, false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isMidSentence(c.before), c.midSentence) << c.why;
        EXPECT_EQ(needsLeadingSpace(c.before, c.newText), c.space) << c.why;
    }
}

TEST_F(SpacingAndCasingTest, AdaptsTheFirstLetterToTheSentence)
{
    LearnedTerms::shared().addTerm(u"Grafana"_s);
    struct Case {
        const char *why;
        QString before;
        QString text;
        QString result;
    };
    const Case cases[] = {
        {"sentence continues", u"Dear team,"_s, u"Thanks for the update"_s, u"thanks for the update"_s},
        {"sentence ended", u"Done."_s, u"Next step"_s, u"Next step"_s},
        {"line break", u"Hello\n"_s, u"World"_s, u"World"_s},
        {"cursor not known", {}, u"Hello"_s, u"Hello"_s},
        {"ordinary word", u"see the"_s, u"Appendix below"_s, u"appendix below"_s},
        {"pronoun I", u"we met"_s, u"I think so"_s, u"I think so"_s},
        {"I'm", u"we met"_s, u"I'm late"_s, u"I'm late"_s},
        {"I\u2019ll", u"we met"_s, u"I\u2019ll go"_s, u"I\u2019ll go"_s},
        {"acronym", u"we use"_s, u"NASA data"_s, u"NASA data"_s},
        {"JSON", u"we use"_s, u"JSON files"_s, u"JSON files"_s},
        {"lower first, capital later", u"we use"_s, u"iPhone apps"_s, u"iPhone apps"_s},
        {"custom term in another case", u"we use"_s, u"Kubernetes runs"_s, u"Kubernetes runs"_s},
        {"custom term with punctuation", u"we use"_s, u"Kubernetes, mostly"_s, u"Kubernetes, mostly"_s},
        {"profession term", u"take the"_s, u"Anamnesis first"_s, u"Anamnesis first"_s},
        {"learned term", u"open"_s, u"Grafana now"_s, u"Grafana now"_s},
        {"a term of several words protects no single word", u"in"_s, u"New offices"_s, u"new offices"_s},
        {"tagged place", u"we flew to"_s, u"Paris is"_s, u"Paris is"_s},
        {"capital after a curly apostrophe", u"ask"_s, u"O\u2019Brien today"_s, u"O\u2019Brien today"_s},
        {"word the list also holds in lower case", u"pay the"_s, u"Bill now"_s, u"bill now"_s},
        {"punctuation first", u"so"_s, u"-- Then"_s, u"-- Then"_s},
        {"not upper case", u"so"_s, u"then"_s, u"then"_s},
        {"digit first", u"so"_s, u"3 Things"_s, u"3 Things"_s},
        {"accented capital", u"at the"_s, u"\u00C9cole"_s, u"\u00E9cole"_s},
        {"decomposed capital lowered whole", u"at the"_s, u"E\u0301cole"_s, u"e\u0301cole"_s},
        {"lower form longer than the capital", u"in"_s, u"\u0130yi"_s, u"i\u0307yi"_s},
        {"after a prompt", u"$ "_s, u"Ls"_s, u"Ls"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(adaptCasing(c.text, c.before), c.result) << c.why;
}

TEST_F(SpacingAndCasingTest, ProperNounRules)
{
    struct Case {
        QString word;
        bool keeps;
    };
    const Case cases[] = {
        {u"--"_s, true},        {u"\"I\""_s, true},    {u"'I'm"_s, true},      {u"McDonald"_s, true},
        {u"kubernetes"_s, true}, {u"(Paris)"_s, true}, {u"Appendix"_s, false}, {u"Bill"_s, false},
        {u"Is"_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isProperNounOrTerm(c.word), c.keeps) << c.word.toStdString();
}

TEST(NameTagger, CountsWordsTheListHoldsOnlyCapitalised)
{
    QTemporaryDir folder;
    const QString list = folder.filePath(u"words"_s);
    TestEnvironment::writeFile(list, "Paris\nParis's\nBill\nbill\nappendix\nO'Brien\nJean\n");
    const NameTagger tagger(list);
    struct Case {
        QString text;
        bool name;
    };
    const Case cases[] = {
        {u"Paris"_s, true},     {u"PARIS"_s, true},      {u"paris"_s, true},    {u"Paris\u2019s"_s, true},
        {u"Bill"_s, false},     {u"appendix"_s, false},  {u"Kubernetes"_s, false}, {u"O\u2019Brien"_s, true},
        {u"Jean-Luc"_s, true},  {{}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tagger.isName(c.text), c.name) << c.text.toStdString();

    EXPECT_FALSE(NameTagger(folder.filePath(u"missing"_s)).isName(u"Paris"_s));
}

TEST(NameTagger, SystemWordList)
{
    if (!QFile::exists(QString::fromLatin1(NameTagger::kSystemWordList)))
        GTEST_SKIP() << "no system word list";
    const auto tagger = NameTagger::shared();
    EXPECT_TRUE(tagger->isName(u"Paris"_s));
    EXPECT_TRUE(tagger->isName(u"Einstein"_s));
    EXPECT_TRUE(tagger->isName(u"Microsoft"_s));
    EXPECT_FALSE(tagger->isName(u"John"_s)); // the list also has "john"
    EXPECT_FALSE(tagger->isName(u"Appendix"_s));
    EXPECT_FALSE(tagger->isName(u"Bill"_s));
}

} // namespace
