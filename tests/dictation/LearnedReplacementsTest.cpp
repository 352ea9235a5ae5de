/*
 * Checks how replacements are learned from the difference between the text as heard and the final
 * text. The table tests take the stages one by one: splitting text into words, aligning two word
 * lists, comparing sounds, and picking out new terms and their misheard forms. The last test calls
 * learnReplacements twice on the same LearnedTerms and VocabularyStore, because the counts kept
 * between calls decide when a pair becomes a vocabulary entry.
 */
#include "LearnedReplacements.h"

#include "Config.h"
#include "DataFolder.h"
#include "LearnedTerms.h"
#include "LogTail.h"
#include "ScreenTerms.h"
#include "VocabularyStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace LearnedReplacements;

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

// Gives a list of equal words, so that a test can hit the size limit of the alignment exactly; a
// count of zero gives an empty list.
QStringList repeated(const QString &word, int count)
{
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << word;
    return words;
}

// The result holds only substituted words, as (heard, final) in text order; added and dropped
// words leave no pair. Matching ignores case, but the pair keeps the final spelling.
TEST(LearnedReplacementsTest, AlignsSubstitutions)
{
    // In the tie case "jon" against "John now" costs two edits either way. Walking back from the
    // end, the diagonal step pairs "jon" with "now" and "John" counts as added. With "now please"
    // at the end, pairing "now" with "please" would cost three edits against two, so "please" is
    // the added word and "jon" meets "John".
    const struct {
        const char *name;
        QStringList heard;
        QStringList final;
        Pairs expected;
    } cases[] = {
        {"one substitution, final compared lower-cased", {u"i"_s, u"met"_s, u"kathy"_s},
         {u"I"_s, u"Met"_s, u"Katie"_s}, {{u"kathy"_s, u"Katie"_s}}},
        {"an added word: the diagonal step wins ties", {u"send"_s, u"it"_s, u"to"_s, u"jon"_s},
         {u"Send"_s, u"it"_s, u"to"_s, u"John"_s, u"now"_s}, {{u"jon"_s, u"now"_s}}},
        {"an added word at the end", {u"call"_s, u"jon"_s, u"now"_s},
         {u"Call"_s, u"John"_s, u"now"_s, u"please"_s}, {{u"jon"_s, u"John"_s}}},
        {"with a dropped word", {u"um"_s, u"call"_s, u"cloud"_s}, {u"call"_s, u"Claude"_s},
         {{u"cloud"_s, u"Claude"_s}}},
        {"text order", {u"a"_s, u"b"_s}, {u"x"_s, u"y"_s}, {{u"a"_s, u"x"_s}, {u"b"_s, u"y"_s}}},
        {"empty side", {}, {u"x"_s}, {}},
        {"301 x 300 is too large", repeated(u"a"_s, 301), repeated(u"b"_s, 300), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(alignSubstitutions(c.heard, c.final), c.expected) << c.name;
    // 300 x 300 is exactly 90000 cells, the largest table still aligned; 301 x 300 makes 90300 and
    // gives an empty result above. No word matches here, so each of the 300 positions is a
    // substitution.
    EXPECT_EQ(alignSubstitutions(repeated(u"a"_s, 300), repeated(u"b"_s, 300)).size(), 300u)
        << "90000 cells are allowed";
}

// The order of the arguments matters: the final word comes first, the heard word second, and the
// key of the final word may be longer than that of the heard one, as with "Kubernetes" and
// "cooper".
TEST(LearnedReplacementsTest, SoundsAlike)
{
    const struct {
        const char *word;
        const char *heard;
        bool alike;
    } cases[] = {
        {"Katie", "kathy", true},   // KT against K0/KT
        {"Claude", "cloud", true},
        {"Kubernetes", "cooper", true}, // KPRN starts with KPR
        {"Tokyo", "kyoto", false},
        {"Smith", "sm", false},     // heard word too short
        {"Zoe", "now", false},      // keys of one code are ignored
    };
    for (const auto &c : cases)
        EXPECT_EQ(soundsAlike(QString::fromUtf8(c.word), QString::fromUtf8(c.heard)), c.alike)
            << c.word << " / " << c.heard;
}

TEST(LearnedReplacementsTest, FindsTermVariants)
{
    // Only the case that passes this list refuses "cloud" as an ordinary word; a null list
    // switches that check off, so the same word forms a pair in the other cases.
    const ScreenTerms::WordList english({u"cloud"_s, u"ape"_s});
    // 301 words before and 300 after go over the alignment limit. Pairs need the alignment and
    // stay empty, while "Claude" is still sighted because it is new in the final text.
    const QString longBefore = (QStringList{u"cloud"_s} + repeated(u"word"_s, 300)).join(u' ');
    const QString longFinal = (QStringList{u"Claude"_s} + repeated(u"word"_s, 299)).join(u' ');
    // Known terms are given in lower case and stop a sighting, not a pair. A screen term is
    // matched whatever its case and reported as the screen spells it: "KUBECTL" is sighted for
    // "kubectl". "run now" is not, since its words do not stand next to each other in the text.
    const struct {
        const char *name;
        QString before;
        QString final;
        QStringList screenTerms;
        bool rewriteUsed;
        QSet<QString> known;
        const ScreenTerms::WordList *words;
        QStringList sightings;
        Pairs pairs;
    } cases[] = {
        {"new term and pair", u"i talked to cloud about it"_s, u"I talked to Claude about it."_s,
         {}, true, {}, nullptr, {u"Claude"_s}, {{u"Claude"_s, u"cloud"_s}}},
        {"ordinary heard word: no pair", u"i talked to cloud"_s, u"I talked to Claude."_s, {},
         true, {}, &english, {u"Claude"_s}, {}},
        {"known term: no sighting, still a pair", u"ask cloud"_s, u"Ask Claude"_s, {}, true,
         {u"claude"_s}, nullptr, {}, {{u"Claude"_s, u"cloud"_s}}},
        {"case only: nothing", u"ask claude"_s, u"Ask Claude"_s, {}, true, {}, nullptr, {}, {}},
        {"three characters or lower case: nothing", u"the abe and kathy"_s,
         u"The Ape and katie"_s, {}, true, {}, nullptr, {}, {}},
        {"same pair twice counts once", u"cloud and cloud"_s, u"Claude and Claude"_s, {}, true,
         {}, nullptr, {u"Claude"_s}, {{u"Claude"_s, u"cloud"_s}}},
        {"without the rewrite only screen terms", u"run kubectl now"_s, u"run kubectl now"_s,
         {u"KUBECTL"_s, u"Claude"_s, u"run now"_s}, false, {}, nullptr, {u"KUBECTL"_s}, {}},
        {"screen term already sighted or known", u"ask cloud about grafana"_s,
         u"Ask Claude about Grafana"_s, {u"claude"_s, u"Grafana"_s}, true, {u"grafana"_s},
         nullptr, {u"Claude"_s}, {{u"Claude"_s, u"cloud"_s}}},
        {"301 x 300 words: no pairs, still new terms", longBefore, longFinal, {}, true, {},
         nullptr, {u"Claude"_s}, {}},
        // French spacing: no-break spaces inside the quotes and before the question mark.
        {"words beside no-break spaces", u"demande \u00ab\u00a0cloud\u00a0\u00bb\u202f?"_s,
         u"Demande \u00ab\u00a0Claude\u00a0\u00bb\u202f?"_s, {}, true, {}, nullptr,
         {u"Claude"_s}, {{u"Claude"_s, u"cloud"_s}}},
    };
    for (const auto &c : cases) {
        const TermVariants found = findTermVariants(c.before, c.final, c.screenTerms,
                                                    c.rewriteUsed, c.known, c.words);
        EXPECT_EQ(found.sightings, c.sightings) << c.name;
        // Pairs here are (final word, heard word), the reverse of what alignSubstitutions gives.
        EXPECT_EQ(found.pairs, c.pairs) << c.name;
    }
}

// Words are split at every white-space character and trimmed of punctuation (outside the BMP
// too).
TEST(LearnedReplacementsTest, WordTokens)
{
    // A piece that is punctuation only, such as "...", leaves no word at all. U+10100 takes two
    // UTF-16 units, so trimming has to look at whole code points; testing single units would leave
    // the mark on the word.
    const struct {
        const char *name;
        QString text;
        QStringList words;
    } cases[] = {
        {"quotes, tab, line feed", u" \u201cHello,\u201d\tworld!\n(again) ..."_s, {u"Hello"_s, u"world"_s, u"again"_s}},
        {"ASCII controls and line breaks", u"a\vb\fc\rd\u2028e\u2029f\u0085g"_s,
         {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s}},
        {"no-break spaces", u"\u00ab\u00a0Claude\u00a0\u00bb et\u202fGrafana\u202f!"_s, {u"Claude"_s, u"et"_s, u"Grafana"_s}},
        {"ideographic and other spaces", u"Orvella\u3000Kubernetes\u2003Grafana\u205fPostgreSQL\u1680x"_s,
         {u"Orvella"_s, u"Kubernetes"_s, u"Grafana"_s, u"PostgreSQL"_s, u"x"_s}},
        {"a zero-width space is no white space", u"a\u200bb"_s, {u"a\u200bb"_s}},
        {"punctuation outside the BMP", u"\U00010100word\U00010100"_s, {u"word"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wordTokens(c.text), c.words) << c.name;
}

// The counts live in the two stores, so both calls must use the same objects; the surrounding
// words may differ, as only the pair has to come back.
TEST(LearnedReplacementsTest, SecondSightingOfAPairBecomesARule)
{
    DataFolder::ensureDataFolder();
    const QTemporaryDir dir;
    LearnedTerms learned(dir.filePath(u"learned_terms.json"_s));
    VocabularyStore vocabulary(dir.filePath(u"vocabulary2.json"_s), Config::shared());
    const LogTail log;

    // The word list is null on purpose: with one that holds "cloud", the pair would be refused as
    // an ordinary heard word and no entry would appear.
    learnReplacements(u"ask cloud"_s, u"Ask Claude"_s, {}, true, learned, vocabulary, nullptr);
    EXPECT_TRUE(vocabulary.entries().isEmpty()) << "the first sighting only counts";
    learnReplacements(u"ask cloud again"_s, u"Ask Claude again"_s, {}, true, learned, vocabulary, nullptr);

    // Must stop the test on failure, since first() may not be called on an empty list.
    ASSERT_EQ(vocabulary.entries().size(), 1);
    const VocabEntry entry = vocabulary.entries().first();
    EXPECT_EQ(entry.word, u"Claude"_s);
    EXPECT_EQ(entry.variants, QStringList{u"cloud"_s});
    EXPECT_EQ(entry.source, u"learned"_s);
    // Exactly one message for two calls: the first sighting logs no replacement.
    EXPECT_EQ(log.count(u"[Murmo] Learned replacement 'cloud' \u2192 'Claude'"_s), 1);
    EXPECT_TRUE(learned.topTerms(LearnedTerms::kAll).contains(u"Claude"_s))
        << "two sightings of the new term make it learned";
    // Writes have to be finished before the temporary folder is removed at the end of the test.
    vocabulary.waitForWrites();
    // The shared Config outlives this test, so its custom vocabulary is emptied for the tests that
    // run after it in the same process.
    Config::shared().setCustomVocabulary({});
}

} // namespace
