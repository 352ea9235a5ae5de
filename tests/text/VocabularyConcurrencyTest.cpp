// The stores are edited on the main thread while the dictation pipeline applies them on a
// worker. Runs under ThreadSanitizer too.
#include "Config.h"
#include "SnippetStore.h"
#include "VocabularyStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;

// Readable failure messages for QString values.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

constexpr int rounds = 150;

// Returns -1 for a word that is not listed, so a lost entry reads differently from one that is
// there with no hits.
qint64 hitsOf(const QList<VocabEntry> &entries, const QString &word)
{
    for (const VocabEntry &entry : entries) {
        if (entry.word == word)
            return entry.hits;
    }
    return -1;
}

} // namespace

// The worker rewrites one spoken form over and over while the main thread adds, trims and replaces
// other entries. Each of the 150 replacements must be counted, although the list around the entry
// keeps changing.
TEST(VocabularyConcurrencyTest, EditsOnMainWhileWorkerAppliesKeepEveryHit)
{
    QTemporaryDir dir;
    Config config(dir.filePath(u"config.json"_s));
    const QString path = dir.filePath(u"vocabulary2.json"_s);
    qint64 replaced = 0;
    {
        VocabularyStore store(path, config);
        store.add(u"Kubernetes"_s, {u"cooper netties"_s}, u"manual"_s);

        std::thread worker([&] {
            for (int i = 0; i < rounds; ++i) {
                const QString out = store.apply(u"ship it to cooper netties today"_s);
                if (out == u"ship it to Kubernetes today"_s)
                    ++replaced;
            }
        });
        for (int i = 0; i < rounds; ++i) {
            const QString word = u"Term%1"_s.arg(i % 7);
            // Only seven words take turns, so round 0 creates Term0 and round 7 merges "term 7"
            // into it if it is still listed.
            store.add(word, {u"term %1"_s.arg(i)}, u"learned"_s);
            // The new list names Kubernetes, so its entry has to survive with the hits counted so
            // far, while the other Term entries are dropped.
            if (i % 10 == 0)
                store.replaceAll({u"Kubernetes"_s, word});
            const QList<VocabEntry> entries = store.entries();
            for (VocabEntry entry : entries) {
                if (entry.word == word) {
                    entry.variants.removeFirst();
                    // The whole entry is written back from a copy, hits included. Only the entry
                    // of this round's word is touched, so an old copy of Kubernetes cannot
                    // overwrite what the worker has counted.
                    store.update(entry);
                }
            }
            (void)store.sortedWords();
        }
        // The counter is a plain integer written by the worker, so it may be read only after the
        // join.
        worker.join();

        EXPECT_EQ(replaced, rounds);
        EXPECT_EQ(hitsOf(store.entries(), u"Kubernetes"_s), rounds);
        store.waitForWrites();
        // The settings mirror and the file both hold the final list.
        EXPECT_EQ(config.customVocabulary(), store.sortedWords());
        const QList<VocabEntry> final = store.entries();
        VocabularyStore reopened(path, config);
        EXPECT_EQ(reopened.entries(), final);
    }
}

TEST(VocabularyConcurrencyTest, RuleDeletedWhileADictationCountsHitsKeepsTheHits)
{
    QTemporaryDir dir;
    Config config(dir.filePath(u"config.json"_s));
    VocabularyStore store(dir.filePath(u"vocabulary2.json"_s), config);
    QStringList variants;
    for (int i = 0; i < rounds; ++i)
        variants.append(u"old form %1"_s.arg(i));
    variants.append(u"cooper netties"_s);
    store.add(u"Kubernetes"_s, variants, u"manual"_s);
    // The page's copy, read before the dictation starts.
    const VocabEntry listed = store.entries().at(0);

    qint64 replaced = 0;
    std::thread worker([&] {
        for (int i = 0; i < rounds; ++i) {
            if (store.apply(u"deploy to cooper netties"_s) == u"deploy to Kubernetes"_s)
                ++replaced;
        }
    });
    // The id is all that is taken from the listed copy. Its hit count is out of date as soon as
    // the worker starts, and must not find its way back into the store.
    for (int i = 0; i < rounds; ++i)
        EXPECT_TRUE(store.removeVariant(listed.id, u"old form %1"_s.arg(i)));
    worker.join();

    const VocabEntry entry = store.entries().at(0);
    EXPECT_EQ(replaced, rounds);
    EXPECT_EQ(entry.hits, rounds);
    EXPECT_EQ(entry.variants, QStringList{u"cooper netties"_s});
    store.waitForWrites();
}

TEST(VocabularyConcurrencyTest, SnippetEditsWhileWorkerExpands)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"snippets.json"_s);
    SnippetStore store(path);
    ASSERT_TRUE(store.add(u"my sign off"_s, u"Best,\nSam"_s));

    int expanded = 0;
    std::thread worker([&] {
        for (int i = 0; i < rounds; ++i) {
            // The spoken text differs from the trigger by a capital and a full stop, and still has
            // to match.
            if (store.expand(u"My sign off."_s) == u"Best,\nSam"_s)
                ++expanded;
        }
    });
    for (int i = 0; i < rounds; ++i) {
        store.add(u"trigger %1"_s.arg(i), u"body"_s);
        // Every third round removes the snippet at the end of the list, which comes after an add,
        // so removals and additions both run against the worker.
        if (i % 3 == 0)
            store.remove(store.snippets().constLast().id);
        (void)store.triggers();
    }
    worker.join();

    EXPECT_EQ(expanded, rounds);
    // The expanded snippet must still be first, with one hit for each expansion.
    EXPECT_EQ(store.snippets().constFirst().hits, rounds);
    store.waitForWrites();
    const QList<Snippet> final = store.snippets();
    SnippetStore reopened(path);
    EXPECT_EQ(reopened.snippets(), final);
}
