/*
 * Checks how a dictated chunk is joined to the text before the cursor: whether it continues a
 * sentence, whether it needs a space in front and whether its first letter loses its capital. The
 * fixture's tests run tables through the free functions against a small, known vocabulary. The
 * NameTagger tests cover the lookup behind the casing decision, first with hand-made lists, then
 * with gzip files and finally with the lists installed on the system. The settings and the shared
 * tagger belong to the whole process, so SetUp fills them before each fixture test and TearDown
 * clears them.
 */
#include "SpacingAndCasing.h"

#include "Config.h"
#include "DataFolder.h"
#include "LearnedTerms.h"
#include "NameTagger.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QProcess>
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
        // The capitals let the tests show that a dictated "Kubernetes" matches in another case,
        // and the two-word term that a phrase does not protect its single words.
        Config::shared().setCustomVocabulary({u"KUBERNETES"_s, u"New York"_s});
        Config::shared().setProfessionVocabulary({u"Anamnesis"_s});
        // "Paris" is listed only with a capital, "Bill" in both forms and "appendix" only in lower
        // case, which are the situations the lookup has to tell apart. Both name lists are empty,
        // so the word list alone decides.
        NameTagger::setShared(std::make_shared<const NameTagger>(
            std::make_shared<const ScreenTerms::WordList>(
                QSet<QString>{u"Paris"_s, u"Bill"_s, u"bill"_s, u"appendix"_s, u"O'Brien"_s}),
            QStringList{}, QStringList{}));
    }

    void TearDown() override
    {
        Config::shared().setCustomVocabulary({});
        Config::shared().setProfessionVocabulary({});
        // Drops the hand-made tagger, so that later tests do not judge names by its five words.
        NameTagger::setShared(nullptr);
    }
};

TEST_F(SpacingAndCasingTest, MidSentenceAndLeadingSpace)
{
    struct Case {
        const char *why;
        QString before;
        QString newText;
        // Expected from the text before the cursor alone; the new text plays no part.
        bool midSentence;
        // Depends on both sides: it is false when the new text is empty or opens with white space,
        // a quotation mark or closing punctuation, whatever comes before.
        bool space;
    };
    // The two answers are independent. "Done." ends the sentence yet needs a space, while "we met
    // " continues it and already has one. No prompt continues a sentence, but "$" takes no space
    // after it and ">" does. Only the last line counts: "Intro\n:)" has no letter or digit there
    // and so is not mid-sentence, whereas the 7 in "chapter 7" is enough.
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
    // This word is in neither vocabulary nor the word list, so only the learned terms can keep its
    // capital.
    LearnedTerms::shared().addTerm(u"Grafana"_s);
    struct Case {
        const char *why;
        QString before;
        QString text;
        QString result;
    };
    // A capital is lowered only mid-sentence and only if nothing protects the word. "Appendix"
    // after "see the" becomes "appendix", "Paris" stays, and "Bill" is lowered because the list
    // also has "bill". Lowering can change the length: U+0130 becomes "i" plus U+0307, two code
    // units for one, so the letter cannot be replaced in place. In a decomposed capital only the
    // base letter changes and its accent stays.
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
    // Takes the new text first and the text before it second, the reverse of needsLeadingSpace().
    for (const Case &c : cases)
        EXPECT_EQ(adaptCasing(c.text, c.before), c.result) << c.why;
}

TEST_F(SpacingAndCasingTest, ProperNounRules)
{
    struct Case {
        QString word;
        bool keeps;
    };
    // Punctuation around the word is ignored, so "(Paris)" is looked up as "Paris", and a word
    // with no letters at all, such as "--", is left alone. "McDonald" is on no list here; the
    // capital inside it is what protects it. "Bill" is not kept, because the list also holds it in
    // lower case.
    const Case cases[] = {
        {u"--"_s, true},        {u"\"I\""_s, true},    {u"'I'm"_s, true},      {u"McDonald"_s, true},
        {u"kubernetes"_s, true}, {u"(Paris)"_s, true}, {u"Appendix"_s, false}, {u"Bill"_s, false},
        {u"Is"_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isProperNounOrTerm(c.word), c.keeps) << c.word.toStdString();
}

// Compresses through the gzip program, so the reader is tested against ordinary gzip output. If
// the program cannot run the result is empty, which the caller has to check.
QByteArray gzip(const QByteArray &data)
{
    QProcess gzip;
    gzip.start(u"gzip"_s, {u"-c"_s});
    gzip.write(data);
    // Signals the end of the input; gzip would otherwise wait for more and never finish.
    gzip.closeWriteChannel();
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and so compiles
    // only in functions returning void.
    EXPECT_TRUE(gzip.waitForFinished());
    return gzip.readAllStandardOutput();
}

TEST(NameTagger, CombinesTheCuratedNamesTheWordListAndTheGivenNames)
{
    // As in the system lists: "Paris" only capitalised, "John" and "Will" also in lower case,
    // "Siobhan" only among the given names, "Will" also among them.
    const NameTagger tagger(std::make_shared<const ScreenTerms::WordList>(QSet<QString>{
                                u"Paris"_s, u"Paris's"_s, u"John"_s, u"john"_s, u"Will"_s, u"will"_s, u"appendix"_s,
                                u"O'Brien"_s, u"Jean"_s}),
                            {u"Siobhan"_s, u"Will"_s, u"John"_s}, {u"# a comment"_s, u"John"_s});
    struct Case {
        QString text;
        bool name;
    };
    // Case is ignored, so "PARIS" and "paris" both find "Paris", and a curly apostrophe matches a
    // straight one. "Will" is a given name but loses to "will" in the word list; "John" has a
    // lower-case entry as well, yet the curated list outranks it. "Jean-Luc" passes although only
    // "Jean" is listed. A curated line that starts with "#" is skipped, not taken as a name.
    const Case cases[] = {
        {u"Paris"_s, true},      {u"PARIS"_s, true},       {u"paris"_s, true},      {u"Paris\u2019s"_s, true},
        {u"John"_s, true},       {u"JOHN's"_s, true},      {u"Siobhan"_s, true},    {u"Will"_s, false},
        {u"appendix"_s, false},  {u"Kubernetes"_s, false}, {u"O\u2019Brien"_s, true}, {u"Jean-Luc"_s, true},
        {u"# a comment"_s, false}, {{}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tagger.isName(c.text), c.name) << c.text.toStdString();

    // Without a word list only the two name lists count.
    const NameTagger namesOnly(nullptr, {u"Siobhan"_s}, {u"John"_s});
    // Case is ignored here as well: "siobhan" finds the given name "Siobhan".
    EXPECT_TRUE(namesOnly.isNameWord(u"siobhan"_s));
    EXPECT_TRUE(namesOnly.isNameWord(u"John"_s));
    EXPECT_FALSE(namesOnly.isNameWord(u"Paris"_s));
}

TEST(NameTagger, ReadsAGzipList)
{
    QTemporaryDir folder;
    const QByteArray whole = gzip("Aaron\nSiobhan\n\n");
    // Also protects the first() call below, whose length would be negative for an empty result.
    ASSERT_FALSE(whole.isEmpty());
    struct Case {
        const char *why;
        QByteArray bytes;
        QStringList lines;
    };
    // The blank line at the end of the data gives no entry. Cutting 12 bytes removes the 8-byte
    // gzip trailer and the end of the compressed data before it; the result must then be empty,
    // not the part that could still be read.
    const Case cases[] = {
        {"whole file", whole, {u"Aaron"_s, u"Siobhan"_s}},
        {"cut short", whole.first(whole.size() - 12), {}},
        {"not gzip", "Aaron\nSiobhan\n", {}},
        {"empty", {}, {}},
    };
    for (const Case &c : cases) {
        // The description doubles as the file name, so each case reads a file of its own.
        const QString path = folder.filePath(QString::fromLatin1(c.why));
        TestEnvironment::writeFile(path, c.bytes);
        EXPECT_EQ(NameTagger::readCompressedList(path), c.lines) << c.why;
    }
    EXPECT_EQ(NameTagger::readCompressedList(folder.filePath(u"missing"_s)), QStringList{});
}

// The system's lists (wamerican, miscfiles) and the compiled-in names: after "and then", a
// dictated chunk keeps the capital of a name and loses that of an ordinary word.
TEST(NameTagger, SystemListsTellNamesFromOrdinaryWords)
{
    // The expectations below hold only for these installed lists, so a machine without them skips
    // the test instead of failing it.
    if (!QFile::exists(u"/usr/share/dict/words"_s) || !QFile::exists(QString::fromLatin1(NameTagger::kGivenNames)))
        GTEST_SKIP() << "needs the wamerican and miscfiles packages";
    // Clears any tagger set by hand, so that shared() below answers from the system's lists and
    // the compiled-in names.
    NameTagger::setShared(nullptr);
    // "Mark", "Turkey" and "Polish" are also ordinary words in lower case. The word list alone
    // would count them as such, so they pass only through the curated names.
    const QStringList names = {
        u"John"_s,   u"Mark"_s,    u"Paris"_s,   u"Turkey"_s,    u"Microsoft"_s, u"Google"_s,  u"Smith"_s,
        u"Jennifer"_s, u"Jack"_s,  u"Peter"_s,   u"Martin"_s,    u"Sarah"_s,     u"Michael"_s, u"Siobhan"_s,
        u"London"_s, u"Berlin"_s,  u"Tokyo"_s,   u"China"_s,     u"Japan"_s,     u"Amazon"_s,  u"Intel"_s,
        u"Oracle"_s, u"Monday"_s,  u"January"_s, u"English"_s,   u"Polish"_s,    u"Einstein"_s, u"Harry"_s,
    };
    // "Will", "May" and "Hope" can be names too, but at the start of a chunk they are expected to
    // be read as ordinary words.
    const QStringList ordinary = {
        u"The"_s,     u"And"_s,      u"Then"_s,    u"So"_s,       u"But"_s,    u"Well"_s,      u"Also"_s,
        u"Okay"_s,    u"Yes"_s,      u"No"_s,      u"Maybe"_s,    u"Actually"_s, u"Thanks"_s,  u"Please"_s,
        u"However"_s, u"Anyway"_s,   u"Now"_s,     u"Just"_s,     u"We"_s,     u"It"_s,        u"This"_s,
        u"That"_s,    u"There"_s,    u"What"_s,    u"When"_s,     u"Why"_s,    u"If"_s,        u"Because"_s,
        u"Still"_s,   u"Next"_s,     u"Finally"_s, u"Sure"_s,     u"Right"_s,  u"Will"_s,      u"May"_s,
        u"Hope"_s,    u"Appendix"_s, u"Table"_s,   u"Meeting"_s,  u"Nice"_s,
    };
    const auto tagger = NameTagger::shared();
    for (const QString &word : names) {
        EXPECT_TRUE(tagger->isName(word)) << word.toStdString();
        // "and then" has no end mark, so the sentence continues and only the name lookup can keep
        // the capital. This also shows that adaptCasing() uses the shared tagger.
        EXPECT_EQ(adaptCasing(word + u" called"_s, u"and then"_s), word + u" called"_s);
    }
    for (const QString &word : ordinary) {
        EXPECT_FALSE(tagger->isName(word)) << word.toStdString();
        // Lowering the whole word equals lowering its first letter here, since each word in the
        // list has just that one capital.
        EXPECT_EQ(adaptCasing(word + u" called"_s, u"and then"_s), word.toLower() + u" called"_s);
    }
}

} // namespace
