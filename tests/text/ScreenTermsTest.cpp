/*
 * Checks how words read from the screen become a ranked list of terms: classify sorts one word by
 * its letter shape, and extract splits texts into words, drops those a word list calls ordinary,
 * then counts, scores and cuts the rest. A NameTagger can rescue capitalised names that the list
 * also has in lower case. Small lists built here keep the results independent of the machine; only
 * the last test reads the system's list, and it is skipped where there is none.
 */
#include "ScreenTerms.h"

#include "NameTagger.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

// Readable failure messages for QString values.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
using ScreenTerms::Kind;

TEST(ScreenTermsTest, ClassifiesWordShapes)
{
    struct Case {
        const char *name;
        QString word;
        // No value means the word is no candidate at all. Length limits are tested from both
        // sides: an acronym has 2 to 6 capitals, so ABCDEF passes and ABCDEFG does not, and 30
        // letters pass where 31 fail.
        std::optional<Kind> kind;
    };
    const Case cases[] = {
        {"capitalised name", u"Kubernetes"_s, Kind::Capitalized},
        {"lower-case word", u"kubectl"_s, Kind::Lower},
        {"acronym of two", u"AI"_s, Kind::Acronym},
        {"acronym of six", u"ABCDEF"_s, Kind::Acronym},
        {"single capital", u"A"_s, std::nullopt},
        {"seven capitals", u"ABCDEFG"_s, std::nullopt},
        {"camel with lower start", u"iPhone"_s, Kind::Camel},
        {"camel with acronym part", u"OpenAI"_s, Kind::Camel},
        {"accented capital parts are not camel", u"\u00C9coleNormale"_s, std::nullopt},
        {"mixed case without a long piece", u"AbCd"_s, std::nullopt},
        {"contraction", u"don't"_s, std::nullopt},
        {"curly contraction", u"We\u2019ll"_s, std::nullopt},
        {"apostrophe that is no contraction", u"O'Neil"_s, Kind::Camel},
        {"two letters", u"ok"_s, std::nullopt},
        {"thirty letters", QString(30, u'a'), Kind::Lower},
        {"thirty-one letters", u"B"_s + QString(30, u'b'), std::nullopt},
        {"thirty-one capitals", QString(31, u'C'), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScreenTerms::classify(c.word), c.kind) << c.name;
}

TEST(ScreenTermsTest, ExtractsRanksAndFiltersTerms)
{
    // The entries are lower case, but they also rule out other spellings: Deploy and CAT are
    // dropped below because deploy and cat are listed.
    const ScreenTerms::WordList ordinary({u"the"_s, u"cluster"_s, u"cat"_s, u"deploy"_s, u"to"_s, u"and"_s});
    struct Case {
        const char *name;
        QStringList texts;
        int limit;
        QStringList expected;
    };
    // Equal scores go to the term seen later. Grafana, Prometheus and Loki have the same kind and
    // one sighting each, so the order is Loki, Prometheus, Grafana, and a limit of 2 cuts Grafana.
    // Spellings that differ in case are counted together, so openai, openai, OpenAI give one
    // entry.
    const Case cases[] = {
        {"possessive endings are dropped", {u"Deploy Kubernetes's cluster and Grafana\u2019s"_s}, 20,
         {u"Grafana"_s, u"Kubernetes"_s}},
        {"words glued to digits are skipped", {u"v2beta and beta3 and Helm"_s}, 20, {u"Helm"_s}},
        {"rare lower word needs two sightings", {u"the kubelet restarts"_s, u"kubelet again and zed"_s}, 20,
         {u"kubelet"_s}},
        {"ordinary acronym is dropped", {u"CAT and NASA"_s}, 20, {u"NASA"_s}},
        {"count times weight ranks", {u"Helm Helm Helm iPhone"_s}, 20, {u"Helm"_s, u"iPhone"_s}},
        {"later spelling of higher kind wins", {u"openai openai OpenAI"_s}, 20, {u"OpenAI"_s}},
        {"equal scores: seen later first", {u"Grafana"_s, u""_s, u"Prometheus"_s}, 20, {u"Prometheus"_s, u"Grafana"_s}},
        {"limit cuts the list", {u"Grafana Prometheus Loki"_s}, 2, {u"Loki"_s, u"Prometheus"_s}},
        {"limit zero", {u"Grafana"_s}, 0, {}},
        {"empty texts", {u""_s, u""_s}, 20, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScreenTerms::extract(c.texts, c.limit, &ordinary), c.expected) << c.name;
}

TEST(ScreenTermsTest, NamesAreHarvestedEvenWhenTheWordListHasThemInLowerCase)
{
    // As in the system list: names only capitalised, a few also as an ordinary word.
    const auto words = std::make_shared<const ScreenTerms::WordList>(QSet<QString>{
        u"meeting"_s, u"with"_s, u"and"_s, u"in"_s, u"Jennifer"_s, u"Paris"_s, u"Microsoft"_s, u"Google"_s,
        u"google"_s, u"Smith"_s, u"smith"_s, u"Table"_s, u"table"_s, u"will"_s});
    // With this tagger, capitalised Google and Smith count as names although the list also holds
    // google and smith. Will and Table stay ordinary.
    const NameTagger names(words, {u"Will"_s}, {u"Google"_s, u"Smith"_s});
    struct Case {
        QString text;
        // Null means no tagger. A capitalised word is then kept if the list has it only with a
        // capital, like Jennifer, and dropped if the lower-case form is listed too, like Google.
        const NameTagger *names;
        QStringList expected;
    };
    const Case cases[] = {
        {u"Meeting with Jennifer and Microsoft in Paris"_s, nullptr, {u"Paris"_s, u"Microsoft"_s, u"Jennifer"_s}},
        {u"Table and Google with Smith"_s, nullptr, {}},
        {u"Table and Google with Smith"_s, &names, {u"Smith"_s, u"Google"_s}},
        // Lower-case spellings and ordinary capitalised words stay ordinary.
        {u"google smith Will Table"_s, &names, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScreenTerms::extract({c.text}, 20, words.get(), c.names), c.expected) << c.text.toStdString();
}

TEST(ScreenTermsTest, WithoutWordListNothingIsOrdinary)
{
    // Without a list Cat is not filtered out, but sat still is, because a lower-case word needs
    // two sightings whatever the list says.
    EXPECT_EQ(ScreenTerms::extract({u"Cat sat"_s}, 20, nullptr), QStringList{u"Cat"_s});
}

TEST(ScreenTermsTest, SystemWordListMakesCommonWordsOrdinary)
{
    const ScreenTerms::WordList *words = ScreenTerms::englishEmbedding();
    if (!words)
        GTEST_SKIP() << "no system word list on this machine";
    EXPECT_TRUE(words->contains(u"table"_s));
    // No list is passed, so the system list applies: The and Table are ordinary, and pods is a
    // lower-case word seen only once.
    EXPECT_EQ(ScreenTerms::extract({u"The Table of Kubernetes pods"_s}, 20), QStringList{u"Kubernetes"_s});
    // One copy of the list, shared with the name test.
    ScreenTerms::prepare();
    // Compares addresses, not contents, so a second load of the same words would fail here.
    EXPECT_EQ(ScreenTerms::englishWords().get(), words);
    // No tagger is passed either, yet Google and Smith survive while Call and Table go, so the
    // default call brings its own name test.
    EXPECT_EQ(ScreenTerms::extract({u"Call Smith at Google about the Table"_s}, 20),
              (QStringList{u"Google"_s, u"Smith"_s}));
}
