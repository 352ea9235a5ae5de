/*
 * Exercises the store of learned terms through its public calls and through the JSON file it
 * keeps. A term moves from pending to learned at its second sighting, and a misheard variant is
 * confirmed at its second report; both collections are capped. Each test has its own temporary
 * folder and a clock that moves only when the test moves it, so times can be compared exactly.
 * Tests that need an existing state write the file first and open the store afterwards.
 */
#include "LearnedTerms.h"

#include "AppLog.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using json = nlohmann::json;

namespace {

// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr std::int64_t kReferenceDate = 978307200;

// A store in a private folder with a clock the test moves by hand.
class LearnedTermsTest : public ::testing::Test
{
protected:
    // Each call makes a separate store on the same path, which is how a restart is imitated.
    std::unique_ptr<LearnedTerms> open()
    {
        // The clock reads the fixture's `now` on each call, so tick() also affects a store that is
        // already open. The store must not outlive the fixture.
        return std::make_unique<LearnedTerms>(path, [this] { return now; });
    }

    // Seconds since the reference date that the store writes for `now`.
    double stamp() const
    {
        // At the start this is 700000000.25: the Unix time minus the seconds up to 2001, with the
        // fraction kept.
        return std::chrono::duration<double>(now.time_since_epoch()).count() - double(kReferenceDate);
    }

    void tick() { now += std::chrono::seconds(1); }

    // Parsing throws when the file is missing or incomplete, which fails the test that asked for
    // it.
    json file() const { return json::parse(TestEnvironment::readFile(path).toStdString()); }

    // Declared before `path`, whose initialiser uses it; members are initialised in the order of
    // their declaration.
    QTemporaryDir folder;
    QString path = folder.filePath(u"learned_terms.json"_s);
    // The quarter second proves that fractions survive the file. It is exact in binary, so stamps
    // can be compared for equality.
    std::chrono::system_clock::time_point now =
        std::chrono::system_clock::time_point(std::chrono::seconds(kReferenceDate + 700'000'000))
        + std::chrono::milliseconds(250);
};

// A file with `learned` entries "learnedN" (sightings 3) and `variants` pairs of count 1.
QByteArray fixture(int learned, int variants, std::int64_t sightings = 3)
{
    // All three members are present even when empty, because a file that lacks one of them is
    // rejected as a whole.
    json root = {{"learned", json::object()}, {"pending", json::object()}, {"pendingVariants", json::object()}};
    for (int i = 0; i < learned; ++i) {
        const std::string word = "learned" + std::to_string(i);
        // The times rise with the index, so learned0 is the oldest entry and the first to go among
        // equals.
        root["learned"][word] = {{"word", word}, {"sightings", sightings}, {"lastSeen", 1000.0 + i}};
    }
    for (int i = 0; i < variants; ++i)
        root["pendingVariants"]["heard" + std::to_string(i) + "\u2192Term"] = 1;
    return QByteArray::fromStdString(root.dump());
}

// An empty list and a term of blanks are no changes, so they must not create the file either.
TEST_F(LearnedTermsTest, FreshStoreIsEmptyAndWritesNothing)
{
    const auto store = open();
    EXPECT_TRUE(store->topTerms(20).isEmpty());
    store->recordSightings({});
    store->addTerm(u"  \n "_s);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(LearnedTermsTest, SecondSightingPromotesAndKeepsTheFirstSpelling)
{
    const auto store = open();
    store->recordSightings({u"Kubernetes"_s});
    const LearnedTerms::State afterFirst = store->state();
    // Stops the test here if the entry is missing, since at() on the next line would throw.
    ASSERT_EQ(afterFirst.pending.count(u"kubernetes"_s), 1u);
    EXPECT_EQ(afterFirst.pending.at(u"kubernetes"_s).sightings, 1);
    EXPECT_TRUE(store->topTerms(LearnedTerms::kAll).isEmpty());

    // Moves the clock so that lastSeen can be seen to come from the second sighting, not the
    // first.
    tick();
    store->recordSightings({u"kubernetes"_s});
    const LearnedTerms::State afterSecond = store->state();
    EXPECT_TRUE(afterSecond.pending.empty());
    const LearnedTerms::Entry promoted{.word = u"Kubernetes"_s, .sightings = 2, .lastSeen = stamp()};
    EXPECT_EQ(afterSecond.learned.at(u"kubernetes"_s), promoted);
    EXPECT_EQ(store->topTerms(20), QStringList{u"Kubernetes"_s});
    // The log has to be flushed before its file is read, or the line may not be there yet.
    appLogFlush();
    const QString log = QString::fromUtf8(TestEnvironment::readFile(logFilePath()));
    EXPECT_TRUE(log.contains(u"[Murmo] Learned term 'kubernetes'"_s)) << log.toStdString();

    // A learned term keeps counting; a term listed twice in one call is promoted at once.
    store->recordSightings({u"KUBERNETES"_s, u"Grafana"_s, u"grafana"_s});
    const LearnedTerms::State afterThird = store->state();
    EXPECT_EQ(afterThird.learned.at(u"kubernetes"_s).sightings, 3);
    EXPECT_EQ(afterThird.learned.at(u"grafana"_s).word, u"Grafana"_s);
    // Both sightings come from the one call: the first made the term pending, the second promoted
    // it, with the first spelling kept.
    EXPECT_EQ(afterThird.learned.at(u"grafana"_s).sightings, 2);
}

TEST_F(LearnedTermsTest, OrdersBySightingsThenRecency)
{
    const auto store = open();
    store->recordSightings({u"older"_s, u"older"_s, u"older"_s, u"older"_s, u"older"_s});
    tick();
    store->recordSightings({u"newer"_s, u"newer"_s, u"newer"_s, u"newer"_s, u"newer"_s});
    tick();
    store->recordSightings({u"most"_s, u"most"_s, u"most"_s, u"most"_s, u"most"_s, u"most"_s});
    // "most" leads with six sightings. The other two have five each, so the one seen a second
    // later comes first.
    EXPECT_EQ(store->topTerms(LearnedTerms::kAll), (QStringList{u"most"_s, u"newer"_s, u"older"_s}));
    EXPECT_EQ(store->topTerms(2), (QStringList{u"most"_s, u"newer"_s}));
    EXPECT_TRUE(store->topTerms(0).isEmpty());
}

// Confirming raises a term to at least two sightings instead of adding to the count: pendingword
// goes from 1 to 2, fresh starts at 2, and veteran stays at 9. It also replaces the spelling,
// whereas a mere sighting keeps the first one.
TEST_F(LearnedTermsTest, AddTermTrimsAndConfirms)
{
    const auto store = open();
    store->recordSightings({u"pendingword"_s});
    store->recordSightings({u"veteran"_s, u"veteran"_s, u"veteran"_s, u"veteran"_s, u"veteran"_s, u"veteran"_s,
                            u"veteran"_s, u"veteran"_s, u"veteran"_s});
    tick();
    store->addTerm(u"  PendingWord  "_s);
    store->addTerm(u"\tVeteran\n"_s);
    store->addTerm(u"fresh"_s);
    const LearnedTerms::State state = store->state();
    EXPECT_TRUE(state.pending.empty());
    EXPECT_EQ(state.learned.at(u"pendingword"_s),
              (LearnedTerms::Entry{.word = u"PendingWord"_s, .sightings = 2, .lastSeen = stamp()}));
    EXPECT_EQ(state.learned.at(u"veteran"_s),
              (LearnedTerms::Entry{.word = u"Veteran"_s, .sightings = 9, .lastSeen = stamp()}));
    EXPECT_EQ(state.learned.at(u"fresh"_s).sightings, 2);
}

// The second report answers true and removes the pair, so the third starts again from one and
// answers false.
TEST_F(LearnedTermsTest, VariantAnswersFalseTrueFalse)
{
    const auto store = open();
    const QString key = u"cube cuddle\u2192Kubectl"_s;
    EXPECT_FALSE(store->recordVariant(u"Kubectl"_s, u"Cube Cuddle"_s));
    EXPECT_EQ(file()["pendingVariants"][key.toStdString()], 1);
    EXPECT_TRUE(store->recordVariant(u"Kubectl"_s, u"cube cuddle"_s));
    EXPECT_FALSE(file()["pendingVariants"].contains(key.toStdString()));
    EXPECT_FALSE(store->recordVariant(u"Kubectl"_s, u"CUBE CUDDLE"_s));

    // The known term keeps its case in the key: another spelling is another pair.
    EXPECT_FALSE(store->recordVariant(u"kubectl"_s, u"cube cuddle"_s));
    // The pairs ending in "Kubectl" and "kubectl", each reported once since the last removal.
    EXPECT_EQ(store->state().pendingVariants.size(), 2u);
}

TEST_F(LearnedTermsTest, HandEditedCountAboveOneAnswersTrueAndIsRemoved)
{
    json root = json::parse(fixture(0, 0).toStdString());
    // A stored count beyond the usual one must still lead to an answer and a removal, rather than
    // leave the pair in the file for good.
    root["pendingVariants"]["teh\u2192the"] = 5;
    TestEnvironment::writeFile(path, QByteArray::fromStdString(root.dump()));
    const auto store = open();
    EXPECT_TRUE(store->recordVariant(u"the"_s, u"TEH"_s));
    EXPECT_TRUE(store->state().pendingVariants.empty());
}

TEST_F(LearnedTermsTest, The201stLearnedTermDropsTheWeakest)
{
    struct Case {
        const char *why;
        std::int64_t othersSightings;
        bool newTermKept;
    };
    // The newcomer is listed twice in one call and so arrives with two sightings. Against others
    // with 2 it ties and wins by its later time, so learned0 goes; against others with 3 it has
    // the fewest and is dropped at once.
    const Case cases[] = {
        {"equal sightings: the oldest goes", 2, true},
        {"the new term is the weakest: it goes itself", 3, false},
    };
    for (const Case &c : cases) {
        // Overwrites what the previous row's store left behind, and has to happen before the new
        // store is opened.
        TestEnvironment::writeFile(path, fixture(200, 0, c.othersSightings));
        const auto store = open();
        store->recordSightings({u"Newcomer"_s, u"Newcomer"_s});
        const LearnedTerms::State state = store->state();
        EXPECT_EQ(state.learned.size(), 200u) << c.why;
        EXPECT_EQ(state.learned.count(u"newcomer"_s) == 1, c.newTermKept) << c.why;
        // lastSeen 1000 is the oldest fixture entry.
        EXPECT_EQ(state.learned.count(u"learned0"_s) == 1, !c.newTermKept) << c.why;
        EXPECT_EQ(file()["learned"].size(), 200u) << c.why;
    }
}

TEST_F(LearnedTermsTest, PendingIsCappedAt300)
{
    const auto store = open();
    QStringList terms;
    for (int i = 0; i < 301; ++i)
        terms.append(u"once%1"_s.arg(i));
    store->recordSightings(terms);
    // One of the 301 terms is dropped. All carry the same count and time, so the test does not say
    // which.
    EXPECT_EQ(store->state().pending.size(), 300u);
}

TEST_F(LearnedTermsTest, The301stVariantCutsTo200)
{
    TestEnvironment::writeFile(path, fixture(0, 300));
    const auto store = open();
    // heard299 is already in the file with a count of one, so this is its second sighting and
    // takes the number of pairs from 300 to 299.
    EXPECT_TRUE(store->recordVariant(u"Term"_s, u"heard299"_s));
    EXPECT_EQ(store->state().pendingVariants.size(), 299u); // a second sighting removed one
    store->recordVariant(u"Term"_s, u"another"_s);
    EXPECT_EQ(store->state().pendingVariants.size(), 300u); // 300 is still allowed
    store->recordVariant(u"Term"_s, u"yet another"_s);
    // The cut goes well below the limit, not just back to it, which leaves room for 100 more pairs
    // before the next one.
    EXPECT_EQ(store->state().pendingVariants.size(), 200u);
    EXPECT_EQ(file()["pendingVariants"].size(), 200u);
}

TEST_F(LearnedTermsTest, FileRoundTrip)
{
    LearnedTerms::State saved;
    {
        // The block ends the first store before the file is opened again, so the later state can
        // come only from the file.
        const auto store = open();
        store->recordSightings({u"Kubernetes"_s, u"kubernetes"_s, u"Grafana"_s, u"Ünïcødé"_s});
        store->recordVariant(u"Kubectl"_s, u"cube cuddle"_s);
        saved = store->state();
    }
    const json written = file();
    EXPECT_EQ(TestEnvironment::readFile(path).count('\n'), 0); // compact
    const json &entry = written["learned"]["kubernetes"];
    EXPECT_EQ(entry["word"], "Kubernetes");
    EXPECT_TRUE(entry["sightings"].is_number_integer());
    EXPECT_TRUE(entry["lastSeen"].is_number_float());
    EXPECT_DOUBLE_EQ(entry["lastSeen"].get<double>(), stamp()); // seconds since 2001, with fraction
    // Lower-casing covers letters beyond ASCII too, and the key is stored as UTF-8.
    EXPECT_TRUE(written["pending"].contains("\u00fcn\u00efc\u00f8d\u00e9"));

    const auto reopened = open();
    EXPECT_EQ(reopened->state(), saved);
    EXPECT_EQ(reopened->state().learned.at(u"kubernetes"_s).lastSeen, stamp()); // exact
    EXPECT_EQ(reopened->state().pendingVariants.at(u"cube cuddle\u2192Kubectl"_s), 1);
}

TEST_F(LearnedTermsTest, UnusableFileIsMovedAsideBeforeStartingEmpty)
{
    // Each spoiled copy differs from a valid file in one place, which shows that a single bad
    // value makes the store set the whole file aside instead of loading the rest.
    json missingMember = json::parse(fixture(2, 0).toStdString());
    missingMember.erase("pendingVariants");
    json stringDate = json::parse(fixture(2, 0).toStdString());
    stringDate["learned"]["learned0"]["lastSeen"] = "2024-01-01T00:00:00Z";
    json fractionalCount = json::parse(fixture(2, 0).toStdString());
    fractionalCount["learned"]["learned1"]["sightings"] = 2.5;
    struct Case {
        const char *why;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"not JSON", "{\"learned\": {"},
        {"not an object", "[]"},
        {"pendingVariants missing", QByteArray::fromStdString(missingMember.dump())},
        {"lastSeen as a string", QByteArray::fromStdString(stringDate.dump())},
        {"fractional sightings", QByteArray::fromStdString(fractionalCount.dump())},
    };
    for (const Case &c : cases) {
        // Removes the copy left by the previous row, so the comparison below can succeed only with
        // this row's bytes.
        QFile::remove(path + u".bad"_s);
        TestEnvironment::writeFile(path, c.bytes);
        const auto store = open();
        EXPECT_TRUE(store->topTerms(LearnedTerms::kAll).isEmpty()) << c.why;
        // The file is moved, not copied: nothing remains at the old path until the next change
        // writes it anew.
        EXPECT_FALSE(QFile::exists(path)) << c.why;
        EXPECT_EQ(TestEnvironment::readFile(path + u".bad"_s), c.bytes) << c.why;

        // The next change writes a complete file; the user's old file is still aside.
        store->addTerm(u"Orvella"_s);
        const json rewritten = file();
        EXPECT_TRUE(rewritten.contains("pendingVariants")) << c.why;
        EXPECT_EQ(rewritten["learned"]["orvella"]["sightings"], 2) << c.why;
        EXPECT_EQ(TestEnvironment::readFile(path + u".bad"_s), c.bytes) << c.why;
    }
}

TEST_F(LearnedTermsTest, UnknownMembersAreIgnored)
{
    json root = json::parse(fixture(1, 0).toStdString());
    // Extra members are tolerated at the top level and inside an entry, unlike missing ones, and
    // the file is not set aside for them.
    root["future"] = true;
    root["learned"]["learned0"]["colour"] = "blue";
    TestEnvironment::writeFile(path, QByteArray::fromStdString(root.dump()));
    const auto store = open();
    EXPECT_EQ(store->topTerms(LearnedTerms::kAll), QStringList{u"learned0"_s});
    EXPECT_FALSE(QFile::exists(path + u".bad"_s));
}

TEST_F(LearnedTermsTest, MissingFolderLosesNoChangeInMemory)
{
    // The folder is never created, so the write cannot succeed; the term must still be returned
    // from memory.
    const QString nowhere = folder.filePath(u"missing/learned_terms.json"_s);
    LearnedTerms store(nowhere, [this] { return now; });
    store.addTerm(u"Orvella"_s);
    EXPECT_EQ(store.topTerms(1), QStringList{u"Orvella"_s});
    EXPECT_FALSE(QFile::exists(nowhere));
}

} // namespace
