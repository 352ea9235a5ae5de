/*
 * Checks the vocabulary store through its public calls and through the files it leaves on disk.
 * Most tests build a Fixture, which owns a fresh folder, a settings object and a store over both,
 * change the list, and then compare the entries, the JSON file and the word list mirrored into the
 * settings. Writes happen in the background, so a test waits for them before it reads a file, and
 * reopening the store shows what a later start would load. Tests about writing delete both files
 * first and look whether they come back. The replacement of spoken forms is also compared with a
 * plain implementation kept here, and the last tests cover threads, failed writes and the shared
 * stores.
 */
#include "VocabularyStore.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "Config.h"
#include "DataFolder.h"
#include "LearnedTerms.h"
#include "LogTail.h"
#include "NumberWords.h"
#include "SetAsideRecorder.h"
#include "SnippetStore.h"
#include "StoreFormat.h"
#include "Tasks.h"
#include "TestEnvironment.h"
#include "WordSegmenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Readable failure messages for QString values.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
using json = nlohmann::json;

namespace {

// One entry to seed a store with. The Fixture adds rules in list order, which matters when two of
// them share a variant.
struct Rule {
    QString word;
    QStringList variants;
};

// A store over files in a fresh folder, with its own settings object.
struct Fixture {
    // Declared first because the paths below are built from it, and members are initialised in
    // this order. It is also destroyed last, so the folder is still there while the store and the
    // settings go.
    QTemporaryDir dir;
    QString configPath = dir.filePath(u"config.json"_s);
    QString path = dir.filePath(u"vocabulary2.json"_s);
    std::unique_ptr<Config> config;
    // The store is given a reference to the settings object, so it is declared after it and
    // destroyed before it.
    std::unique_ptr<VocabularyStore> store;

    // Seeds through the ordinary add, so the rules are cleaned and saved like any other. Without
    // rules nothing is added, and tests can put their own file at the path before calling open
    // again.
    explicit Fixture(const QList<Rule> &rules = {})
    {
        config = std::make_unique<Config>(configPath);
        open();
        for (const Rule &rule : rules)
            store->add(rule.word, rule.variants, u"manual"_s);
    }

    // Stands for a restart: the old store finishes its writes and goes, and a new one reads
    // whatever is at the path. The settings object stays the same, so words set on it in memory
    // are seen by the new store even if they were not saved.
    void open()
    {
        if (store)
            store->waitForWrites();
        // Destroyed explicitly, because the assignment below would build the new store while the
        // old one was still alive on the same file.
        store.reset();
        store = std::make_unique<VocabularyStore>(path, *config);
    }

    json fileJson()
    {
        // Without the wait the parse could see the file as it was before the last change.
        store->waitForWrites();
        return json::parse(TestEnvironment::readFile(path).toStdString());
    }

    // Removes both files so a test can tell whether anything writes them again.
    void forgetFiles()
    {
        // A write still under way would otherwise put a file back after it was removed, and the
        // test would blame the next call for it.
        store->waitForWrites();
        QFile::remove(path);
        QFile::remove(configPath);
    }

    // Tells something only after forgetFiles, since the files left by seeding would count as
    // written too. Either file is enough, the store's own or the settings.
    bool anythingWritten()
    {
        store->waitForWrites();
        return QFile::exists(path) || QFile::exists(configPath);
    }
};

// The id of the entry with this word (a null id when there is none).
QUuid idOf(VocabularyStore &store, const QString &word)
{
    for (const VocabEntry &entry : store.entries()) {
        if (entry.word == word)
            return entry.id;
    }
    return QUuid();
}

// The folder of sample files comes from the environment. If the variable is not set the path
// starts at the root, and the copy in the calling test fails its assertion.
QString dataFile(const char *name)
{
    return QString::fromLocal8Bit(qgetenv("ORVELLA_TEST_DATA")) + u'/' + QString::fromLatin1(name);
}

} // namespace

TEST(VocabularyStoreTest, AddCleansVariantsAndMergesIntoTheSameWord)
{
    Fixture f;
    // Of the three variants one is left: the first is trimmed and lower-cased, the second is the
    // word itself in capitals, and the third is empty.
    f.store->add(u"Kubernetes"_s, {u"  Cooper Netties "_s, u"KUBERNETES"_s, u""_s}, u"manual"_s);
    auto entries = f.store->entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].word, u"Kubernetes"_s);
    EXPECT_EQ(entries[0].variants, QStringList{u"cooper netties"_s});
    EXPECT_EQ(entries[0].source, u"manual"_s);
    EXPECT_EQ(entries[0].hits, 0);

    // The word matches the held entry once trimmed and compared without letter case. The entry
    // keeps its first spelling and its source, and the three forms of "cube" add a single variant.
    f.store->add(u" kubernetes\n"_s, {u"cube"_s, u"Cube"_s, u"cube"_s}, u"learned"_s);
    entries = f.store->entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].word, u"Kubernetes"_s);
    EXPECT_EQ(entries[0].source, u"manual"_s);
    EXPECT_EQ(entries[0].variants, (QStringList{u"cooper netties"_s, u"cube"_s}));

    // Merging nothing new still saves.
    f.forgetFiles();
    f.store->add(u"KUBERNETES"_s, {u"cube"_s}, u"manual"_s);
    EXPECT_EQ(f.store->entries(), entries);
    EXPECT_TRUE(f.anythingWritten());

    // A new entry keeps duplicate variants as given.
    f.store->add(u"Helm"_s, {u"helm chart"_s, u"Helm Chart"_s}, u"learned"_s);
    // Both forms are still lower-cased, which is why they end up as the same text twice.
    EXPECT_EQ(f.store->entries().at(1).variants, (QStringList{u"helm chart"_s, u"helm chart"_s}));
    EXPECT_EQ(f.store->entries().at(1).source, u"learned"_s);
}

TEST(VocabularyStoreTest, BlankInputAndUnknownIdsWriteNothing)
{
    Fixture f({{u"Grafana"_s, {}}});
    f.forgetFiles();
    f.store->add(u" \n\t "_s, {u"x"_s}, u"manual"_s);
    // A copy of a held entry under a fresh id. Its word is in the list, so this shows that update
    // looks for the id and not for the word.
    VocabEntry stranger = f.store->entries().at(0);
    stranger.id = QUuid::createUuid();
    f.store->update(stranger);
    EXPECT_FALSE(f.anythingWritten());
    EXPECT_EQ(f.store->entries().size(), 1);

    VocabEntry edited = f.store->entries().at(0);
    edited.variants = {u"graph ana"_s};
    // The count is part of the entry that update stores, so a caller with an old copy would set it
    // back. Tests use this to give entries the hits they need.
    edited.hits = 7;
    f.store->update(edited);
    EXPECT_EQ(f.store->entries(), QList<VocabEntry>{edited});
    EXPECT_TRUE(f.anythingWritten());
}

TEST(VocabularyStoreTest, ReplaceAllKeepsMatchingEntriesAndDropsTheRest)
{
    Fixture f({{u"FOO"_s, {u"fu"_s}}, {u"Bar"_s, {u"bah"_s}}});
    const VocabEntry foo = f.store->entries().at(0);
    // The list takes the order given here. "Foo" finds the held FOO, which keeps its spelling,
    // variants and id, " foo" is the same word again, the empty text is ignored, and Bar is
    // dropped because it is not named.
    f.store->replaceAll({u"Baz"_s, u"Foo"_s, u" foo"_s, u""_s});
    const auto entries = f.store->entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].word, u"Baz"_s);
    EXPECT_EQ(entries[0].source, u"manual"_s);
    EXPECT_EQ(entries[1], foo);

    f.store->replaceAll({});
    EXPECT_TRUE(f.store->entries().isEmpty());
    // An emptied list is written as an empty array. Leaving the old file in place would bring the
    // words back at the next start.
    EXPECT_EQ(f.fileJson(), json::array());
    // A second settings object reads the file from disk, so this checks what was saved and not
    // what the first object holds in memory.
    EXPECT_TRUE(Config(f.configPath).customVocabulary().isEmpty());
}

TEST(VocabularyStoreTest, WordEditIsADifferenceThatKeepsEveryOtherEntryWhole)
{
    Fixture f({{u"Kubernetes"_s, {u"cooper netties"_s}}, {u"Grafana"_s, {}}, {u"Helm"_s, {u"helm chart"_s}}});
    VocabEntry kubernetes = f.store->entries().at(0);
    kubernetes.hits = 4;
    f.store->update(kubernetes);
    // Added meanwhile by a rule: not in either list, so not the editor's business.
    f.store->add(u"Argo"_s, {u"our go"_s}, u"learned"_s);
    const VocabEntry argo = f.store->entries().at(3);

    // Only the difference between the two lists counts. Grafana is in the first alone and goes,
    // Loki is in the second alone and is added once, and "kubernetes" is the same word in another
    // case. Argo is in neither list and stays.
    const QList<VocabEntry> removed =
        f.store->commitWordEdit({u"Kubernetes"_s, u"Grafana"_s, u"Helm"_s}, {u"kubernetes"_s, u"Helm"_s, u"Loki"_s, u"LOKI"_s, u" "_s});
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0].word, u"Grafana"_s);
    const QList<VocabEntry> entries = f.store->entries();
    ASSERT_EQ(entries.size(), 4);
    // The whole entry is compared, so the stored capital and the four hits must both have survived
    // the lower-case spelling in the edited list.
    EXPECT_EQ(entries[0], kubernetes);
    EXPECT_EQ(entries[1].word, u"Helm"_s);
    EXPECT_EQ(entries[2], argo);
    EXPECT_EQ(entries[3].word, u"Loki"_s);
    EXPECT_EQ(entries[3].source, u"manual"_s);
    EXPECT_TRUE(entries[3].variants.isEmpty());

    // The same words in another order or letter case change nothing and write nothing.
    f.forgetFiles();
    // Compared without order or letter case the two lists are equal, so there is no difference to
    // apply.
    EXPECT_TRUE(f.store->commitWordEdit({u"Helm"_s, u"Loki"_s}, {u"loki"_s, u"HELM"_s}).isEmpty());
    EXPECT_EQ(f.store->entries(), entries);
    EXPECT_FALSE(f.anythingWritten());
}

TEST(VocabularyStoreTest, WordDroppedMidEditComesBackWholeWhenTypedAgain)
{
    // "Kubernetes" -> "Kubernetesx" (committed after a pause) -> "Kubernetes".
    Fixture f({{u"Kubernetes"_s, {u"cooper netties"_s, u"cube"_s}}});
    const VocabEntry original = f.store->entries().at(0);
    // The dropped entries are returned whole, with id, variants and hits, so the caller can hand
    // them back if the word is typed again.
    const QList<VocabEntry> dropped = f.store->commitWordEdit({u"Kubernetes"_s}, {u"Kubernetesx"_s});
    ASSERT_EQ(dropped, QList<VocabEntry>{original});
    EXPECT_EQ(f.store->entries().at(0).word, u"Kubernetesx"_s);

    // The third argument holds entries to bring back. Without it "Kubernetes" would be added as a
    // new word without its variants.
    f.store->commitWordEdit({u"Kubernetesx"_s}, {u"Kubernetes"_s}, dropped);
    EXPECT_EQ(f.store->entries(), QList<VocabEntry>{original});
    // Reopened to show that the restored entry also reached the file.
    f.open();
    EXPECT_EQ(f.store->entries(), QList<VocabEntry>{original});
}

TEST(VocabularyStoreTest, RemoveVariantEditsTheCurrentEntryNotAnOldCopy)
{
    Fixture f({{u"Kubernetes"_s, {u"cooper netties"_s, u"cube"_s}}});
    // Read before the hit and the new variant, so it is out of date by the time the removals run.
    // Only its id is used.
    const VocabEntry loaded = f.store->entries().at(0);
    // Meanwhile dictation counts hits and learns another spoken form.
    EXPECT_EQ(f.store->apply(u"cube"_s), u"Kubernetes"_s);
    f.store->add(u"kubernetes"_s, {u"cuber"_s}, u"learned"_s);

    // Writing back the old copy minus one variant would lose "cuber" and the hit. The removal has
    // to change the entry as it is now.
    ASSERT_TRUE(f.store->removeVariant(loaded.id, u"cooper netties"_s));
    VocabEntry entry = f.store->entries().at(0);
    EXPECT_EQ(entry.variants, (QStringList{u"cube"_s, u"cuber"_s}));
    EXPECT_EQ(entry.hits, 1);

    // The last one goes; the word stays as a plain term.
    ASSERT_TRUE(f.store->removeVariant(loaded.id, u"cube"_s));
    ASSERT_TRUE(f.store->removeVariant(loaded.id, u"cuber"_s));
    entry = f.store->entries().at(0);
    EXPECT_TRUE(entry.variants.isEmpty());
    EXPECT_EQ(entry.word, u"Kubernetes"_s);
    EXPECT_EQ(f.config->customVocabulary(), QStringList{u"Kubernetes"_s});

    f.forgetFiles();
    // The entry exists but no longer has this form, and the next call names an id nobody has. Both
    // report false and must not cause a save.
    EXPECT_FALSE(f.store->removeVariant(loaded.id, u"cube"_s));
    EXPECT_FALSE(f.store->removeVariant(QUuid::createUuid(), u"cube"_s));
    EXPECT_FALSE(f.anythingWritten());
}

TEST(VocabularyStoreTest, AddWordsCountsOnlyNewEntriesAndSavesOnce)
{
    Fixture f({{u"Estoppel"_s, {u"a stoppel"_s}}});
    // Seven words give two entries. " Laches " and "Voir dire" are new, "estoppel" is held
    // already, two are blank, and the other two repeat Laches, which was added earlier in the same
    // call.
    EXPECT_EQ(f.store->addWords({u" Laches "_s, u"estoppel"_s, u""_s, u"\t"_s, u"Laches"_s, u"LACHES"_s, u"Voir dire"_s}, u"manual"_s), 2);
    const QList<VocabEntry> entries = f.store->entries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].variants, QStringList{u"a stoppel"_s});
    EXPECT_EQ(entries[1].word, u"Laches"_s);
    EXPECT_EQ(entries[2].word, u"Voir dire"_s);
    EXPECT_EQ(entries[2].source, u"manual"_s);

    f.forgetFiles();
    // With nothing added the call must skip the save, unlike add, which saves even when it merges
    // nothing new.
    EXPECT_EQ(f.store->addWords({u"laches"_s}, u"manual"_s), 0);
    EXPECT_FALSE(f.anythingWritten());
}

TEST(VocabularyStoreTest, SortedWordsPutVariantsThenHitsFirstAndAreMirroredIntoSettings)
{
    Fixture f({{u"A"_s, {}}, {u"B"_s, {u"bee"_s}}, {u"C"_s, {u"sea"_s}}, {u"D"_s, {}}});
    // These go to A, B, C and D in turn. C and B have variants and come first, ordered by 5 and 1
    // hits. A and D follow although they have 9 each, and their tie keeps the order of the list.
    const int hits[] = {9, 1, 5, 9};
    for (int i = 0; i < 4; ++i) {
        VocabEntry entry = f.store->entries().at(i);
        entry.hits = hits[i];
        f.store->update(entry);
    }
    const QStringList expected{u"C"_s, u"B"_s, u"A"_s, u"D"_s};
    EXPECT_EQ(f.store->sortedWords(), expected);
    EXPECT_EQ(f.config->customVocabulary(), expected);
    f.store->waitForWrites();
    // Read through a new settings object, so the order is known to be in the file as well as in
    // memory.
    EXPECT_EQ(Config(f.configPath).customVocabulary(), expected);
}

TEST(VocabularyStoreTest, FileIsCompactWithCanonicalFieldsAndRoundTrips)
{
    Fixture f({{u"Kubernetes"_s, {u"cooper netties"_s}}, {u"Gr\u00e4fana \"x\""_s, {}}});
    f.store->waitForWrites();
    const QByteArray bytes = TestEnvironment::readFile(f.path);
    EXPECT_FALSE(bytes.contains('\n'));
    // None of the seeded texts holds a colon followed by a space, so one found here would come
    // from indented output.
    EXPECT_FALSE(bytes.contains(": "));

    const json array = f.fileJson();
    ASSERT_EQ(array.size(), 2u);
    const json &object = array[0];
    EXPECT_EQ(object.size(), 6u);
    const QString id = QString::fromStdString(object["id"].get<std::string>());
    // The id is written in capitals and without the braces that QUuid puts around its text by
    // default.
    EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s).match(id).hasMatch()) << id.toStdString();
    const QString addedAt = QString::fromStdString(object["addedAt"].get<std::string>());
    // Whole seconds in UTC with a Z. The fraction matters because a file with fractional seconds
    // is refused when read, as a later test shows.
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"_s).match(addedAt).hasMatch()) << addedAt.toStdString();
    EXPECT_TRUE(object["hits"].is_number_integer());
    EXPECT_EQ(object["variants"], json::array({"cooper netties"}));

    const auto before = f.store->entries();
    f.open();
    EXPECT_EQ(f.store->entries(), before);
}

TEST(VocabularyStoreTest, ReadsAnyKeyOrderUnknownKeysAndOffsets)
{
    Fixture f;
    // QFile::copy does not overwrite. It works here because a Fixture without rules has saved
    // nothing at the path yet.
    ASSERT_TRUE(QFile::copy(dataFile("vocabulary-valid.json"), f.path));
    // A settings word the file lacks joins the store after the file's entries.
    f.config->setCustomVocabulary({u"Other"_s, u"kubernetes"_s});
    f.open();
    const auto entries = f.store->entries();
    ASSERT_EQ(entries.size(), 3);
    // "kubernetes" from the settings is held by the file's first entry and adds nothing, so only
    // Other joins, after the two entries of the file.
    EXPECT_EQ(entries[2].word, u"Other"_s);
    EXPECT_EQ(entries[0].id, QUuid::fromString(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s));
    EXPECT_EQ(entries[0].variants, (QStringList{u"cooper netties"_s, u"cube"_s}));
    EXPECT_EQ(entries[0].hits, 3);
    // QDateTime compares moments and not their spelling, so an offset in the file makes no
    // difference as long as it is the same instant.
    EXPECT_EQ(entries[1].addedAt, QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC));
    EXPECT_EQ(entries[1].source, u"learned"_s);
}

TEST(VocabularyStoreTest, UnreadableFileIsMovedAsideAndSettingsRebuildTheStore)
{
    const char *fixtures[] = {"vocabulary-fractional-seconds.json", "vocabulary-missing-hits.json"};
    for (const char *fixture : fixtures) {
        Fixture f;
        // Four settings words leave two after cleaning: "alpha" repeats Alpha, " Beta " is
        // trimmed, and the blank one is ignored.
        f.config->setCustomVocabulary({u"Alpha"_s, u"alpha"_s, u" Beta "_s, u" "_s});
        ASSERT_TRUE(QFile::copy(dataFile(fixture), f.path));
        // Read before the store is opened, because opening moves the file away from this path.
        const QByteArray original = TestEnvironment::readFile(f.path);
        f.open();

        // The user's file is kept beside the new one, byte for byte.
        EXPECT_EQ(TestEnvironment::readFile(f.path + u".bad"_s), original) << fixture;
        const auto entries = f.store->entries();
        ASSERT_EQ(entries.size(), 2) << fixture;
        EXPECT_EQ(entries[0].word, u"Alpha"_s);
        EXPECT_EQ(entries[1].word, u"Beta"_s);
        EXPECT_TRUE(entries[1].variants.isEmpty());
        // The settings hold words alone, so a rebuilt entry has no variants and counts as typed by
        // hand.
        EXPECT_EQ(entries[1].source, u"manual"_s);
        f.store->waitForWrites();
        EXPECT_EQ(Config(f.configPath).customVocabulary(), (QStringList{u"Alpha"_s, u"Beta"_s}));
        EXPECT_EQ(f.fileJson().size(), 2u);
    }
    // The log is flushed first so that the line is in the file when it is read. It gives the two
    // words kept, not the four in the settings.
    appLogFlush();
    EXPECT_TRUE(TestEnvironment::readFile(logFilePath()).contains("[Murmo] VocabularyStore: migrated 2 words from flat list"));
}

// One damaged entry costs that entry, not the dictionary: the others load with their variants
// and hits, the file as it was is kept once, and the user is told.
TEST(VocabularyStoreTest, ADamagedEntryIsSkippedAndTheFileKeptOnce)
{
    Fixture f;
    const json good1 = {{"id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}, {"word", "Kubernetes"},
                        {"variants", {"cooper netties"}}, {"source", "manual"},
                        {"addedAt", "2025-03-01T09:30:00Z"}, {"hits", 3}};
    // Starts as a copy of a good entry and loses only its hits, so the missing field is the one
    // reason to skip it.
    json damaged = good1;
    damaged["id"] = "0E0B6E6C-1111-2222-3333-444455556666";
    damaged["word"] = "Grafana";
    damaged.erase("hits");
    json good2 = good1;
    good2["id"] = "0E0B6E6C-1111-2222-3333-777755556666";
    good2["word"] = "Orvella";
    good2["variants"] = {"or vella"};
    // Two good entries stand around one without hits and a bare number, so reading must go on past
    // a damaged element and cope with one that is not an object at all.
    const QByteArray original = QByteArray::fromStdString(json{good1, damaged, good2, 42}.dump());
    TestEnvironment::writeFile(f.path, original);

    // Set up before the store opens, since the notice is given while the file is being read.
    SetAsideRecorder told;
    f.open();
    const auto entries = f.store->entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].word, u"Kubernetes"_s);
    EXPECT_EQ(entries[0].hits, 3);
    EXPECT_EQ(entries[1].word, u"Orvella"_s);
    EXPECT_EQ(entries[1].variants, QStringList{u"or vella"_s});
    EXPECT_EQ(TestEnvironment::readFile(f.path + u".bad"_s), original);
    // The file has been rewritten with the readable entries, in their old order and with their ids
    // and dates unchanged.
    EXPECT_EQ(f.fileJson(), (json{good1, good2}));
    EXPECT_EQ(f.store->apply(u"deploy on cooper netties"_s), u"deploy on Kubernetes"_s);
    ASSERT_EQ(told.notices.size(), 1u);
    EXPECT_EQ(told.notices[0].path, f.path);
    EXPECT_EQ(told.notices[0].keptAt, f.path + u".bad"_s);
    EXPECT_EQ(told.notices[0].stillUsed, SetAsideFiles::StillUsed::TheReadableRest);

    // The next start finds nothing to skip.
    f.open();
    EXPECT_EQ(f.store->entries().size(), 2);
    EXPECT_FALSE(QFile::exists(f.path + u".bad.1"_s));
    // The count is still one because the rewritten file has nothing damaged in it. A second notice
    // or a second kept copy would mean the repair had not been saved.
    EXPECT_EQ(told.notices.size(), 1u);
}

// A FIFO, a folder or a file over the size cap in the store's place is set aside without being
// read (or waited on), and the store starts empty.
TEST(VocabularyStoreTest, WhatCannotBeAStoreFileIsSetAsideUnread)
{
    const struct {
        const char *name;
        // Puts the odd object at the path. An assertion that fails inside only leaves this
        // function, not the test, so the checks after it still run for that case.
        std::function<void(const QString &)> make;
    } cases[] = {
        {"FIFO", [](const QString &p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
        {"folder", [](const QString &p) { ASSERT_TRUE(QDir().mkpath(p)); }},
        {"over the size cap", [](const QString &p) {
             TestEnvironment::writeFile(p, "[");
             // Makes the file one byte larger than the cap by setting its length, without having
             // to write that many bytes.
             ASSERT_EQ(::truncate(QFile::encodeName(p).constData(), StoreFormat::kMaxFileBytes + 1), 0);
         }},
    };
    for (const auto &c : cases) {
        Fixture f;
        // Done while the Fixture's first store is open. That store has saved nothing, so the path
        // is free for the FIFO or the folder.
        c.make(f.path);
        SetAsideRecorder told;
        f.open();
        EXPECT_TRUE(f.store->entries().isEmpty()) << c.name;
        // The path must be free again, otherwise the next save would meet the same obstacle.
        EXPECT_FALSE(QFile::exists(f.path)) << c.name;
        ASSERT_EQ(told.notices.size(), 1u) << c.name;
        EXPECT_EQ(told.notices[0].keptAt, f.path + u".bad"_s) << c.name;
        // Nothing could be used from the file, and the settings have no words to rebuild from, so
        // the notice must not promise a readable rest.
        EXPECT_EQ(told.notices[0].stillUsed, SetAsideFiles::StillUsed::Nothing) << c.name;
    }
}

// An edit that would make the file larger than a start reads is refused and not written: the
// last file that fits stays, and the next start reads it back whole.
TEST(VocabularyStoreTest, AFileTooLargeToReadBackIsNeverWritten)
{
    Fixture f;
    f.open();
    f.store->add(u"Kubernetes"_s, {u"cooper netties"_s}, u"manual"_s);
    f.store->waitForWrites();
    const QByteArray fitting = TestEnvironment::readFile(f.path);
    ASSERT_FALSE(fitting.isEmpty());

    // The word alone has one letter more than the whole file may have bytes, so it cannot fit
    // whatever the JSON around it adds.
    EXPECT_FALSE(f.store->add(QString(StoreFormat::kMaxFileBytes + 1, u'x'), {}, u"manual"_s));
    f.store->waitForWrites();
    EXPECT_EQ(TestEnvironment::readFile(f.path), fitting);

    SetAsideRecorder told;
    f.open();
    ASSERT_FALSE(f.store->entries().isEmpty());
    // Only the first entry is compared with what was saved, which shows that the rule written
    // before the refused edit came through the restart.
    EXPECT_EQ(f.store->entries()[0].word, u"Kubernetes"_s);
    EXPECT_EQ(f.store->entries()[0].variants, QStringList{u"cooper netties"_s});
    EXPECT_TRUE(told.notices.empty());
}

// The program's own additions fill the file up to the size a start reads, byte for byte; every
// kind of addition past it is refused with nothing changed, and the next start has everything.
TEST(VocabularyStoreTest, AdditionsStopAtTheSizeAStartReads)
{
    Fixture f;
    // Hits counted by dictations grow the file too (9 to 10 takes a byte more).
    f.store->add(u"Kubernetes"_s, {u"cooper netties"_s}, u"learned"_s);
    // Ten matches bring the count to two digits before any size is measured, so the sizes below
    // include that byte.
    for (int i = 0; i < 10; ++i)
        f.store->apply(u"cooper netties"_s);
    QStringList big;
    // Fifteen words of a million letters, from a to o, fill most of the file in a few entries and
    // leave room for the exact steps below.
    for (char16_t letter = u'a'; letter < u'a' + 15; ++letter)
        big.append(QString(1'000'000, QChar(letter)));
    ASSERT_EQ(f.store->addWords(big, u"manual"_s), 15);
    // Waits before measuring, because the size on disk lags behind the list until the write is
    // done.
    const auto fileSize = [&] {
        f.store->waitForWrites();
        return QFileInfo(f.path).size();
    };
    const qint64 before = fileSize();
    ASSERT_TRUE(f.store->add(u"0123456789"_s, {}, u"manual"_s));
    // The ten letters are taken off the growth, which leaves the cost of the id, the date, the
    // field names and the comma. If the file grew by 160 bytes, an entry would cost 150.
    const qint64 perEntry = fileSize() - before - 10; // what a word without variants adds besides its letters
    ASSERT_GT(StoreFormat::kMaxFileBytes - fileSize(), perEntry);
    // The word takes what is left after the cost of its own entry. With 1,000 bytes free and a
    // cost of 150 it would have 850 letters, and the file would end exactly at the limit.
    ASSERT_TRUE(f.store->add(QString(StoreFormat::kMaxFileBytes - fileSize() - perEntry, u'z'), {}, u"manual"_s));
    ASSERT_EQ(fileSize(), StoreFormat::kMaxFileBytes);
    const QList<VocabEntry> full = f.store->entries();
    // Kubernetes, the fifteen long words, the ten digits and the filler make eighteen.
    ASSERT_EQ(full.size(), 18);

    const LogTail log;
    VocabEntry grown = full[0];
    grown.variants.append(u"cube"_s);
    bool editRefused = false;
    const struct {
        const char *name;
        // Returns true when the store refused. The calls say so in different ways, some with
        // false, addWords with -1 and commitWordEdit through its flag, and each entry of the table
        // turns that into one answer.
        std::function<bool()> refused;
    } additions[] = {
        {"a new word", [&] { return !f.store->add(u"x"_s, {}, u"manual"_s); }},
        {"a variant of a held word", [&] { return !f.store->add(u"Kubernetes"_s, {u"cube"_s}, u"learned"_s); }},
        {"a batch of words", [&] { return f.store->addWords({u"x"_s, u"y"_s}, u"manual"_s) == -1; }},
        {"an edited entry", [&] { return !f.store->update(grown); }},
        {"a word typed into the list", [&] {
             f.store->commitWordEdit({}, {u"x"_s}, {}, &editRefused);
             return editRefused;
         }},
        {"the whole list again with one more", [&] {
             QStringList words;
             // Every held word is passed again so that the extra "x" is the only thing that makes
             // the list grow.
             for (const VocabEntry &entry : full)
                 words.append(entry.word);
             return !f.store->replaceAll(words << u"x"_s);
         }},
    };
    for (const auto &addition : additions) {
        EXPECT_TRUE(addition.refused()) << addition.name;
        // The list in memory must be unchanged too. A refused word that stayed there would count
        // against the next addition and be missing after a restart.
        EXPECT_EQ(f.store->entries(), full) << addition.name;
        EXPECT_EQ(fileSize(), StoreFormat::kMaxFileBytes) << addition.name;
    }
    // One line for each refused call, so the batch of two words is logged once.
    EXPECT_EQ(log.count(u"VocabularyStore: addition refused"_s), int(std::size(additions)));
    EXPECT_TRUE(VocabularyStore::fullText().contains(u"16 MB"_s));

    // A change that makes the file smaller still goes through.
    EXPECT_TRUE(f.store->removeVariant(full[0].id, u"cooper netties"_s));
    EXPECT_LT(fileSize(), StoreFormat::kMaxFileBytes);
    EXPECT_TRUE(f.store->add(u"Kubernetes"_s, {u"cooper netties"_s}, u"learned"_s));

    SetAsideRecorder told;
    f.open();
    // Equal to the full list again, ten hits included, and read from a file of exactly the largest
    // size, which shows that the limit itself is still accepted.
    EXPECT_EQ(f.store->entries(), full);
    EXPECT_TRUE(told.notices.empty());
    EXPECT_FALSE(QFile::exists(f.path + u".bad"_s));
}

TEST(VocabularyStoreTest, EmptyStoreWithoutSettingsTermsStaysEmptyAndUnwritten)
{
    Fixture f;
    // An empty array is a valid file. With no words in the settings either, there is nothing to
    // rebuild and no reason to set the file aside or rewrite it.
    TestEnvironment::writeFile(f.path, "[]");
    f.open();
    EXPECT_TRUE(f.store->entries().isEmpty());
    EXPECT_FALSE(QFile::exists(f.path + u".bad"_s));
    EXPECT_EQ(TestEnvironment::readFile(f.path), QByteArray("[]"));
}

TEST(VocabularyStoreTest, ApplyReplacesSpokenForms)
{
    struct Case {
        const char *name;
        QList<Rule> rules;
        QString in;
        QString out;
    };
    // Some rows depend on how words are matched. In "new york and york" the pair is taken first
    // and used up, so the rule for "york" applies only to the last word. Number words are compared
    // one at a time, so "gate seven" meets "gate 7" but "twenty one" does not become 21.
    const Case cases[] = {
        {"inner punctuation goes, outer stays", {{u"Kubernetes"_s, {u"cooper netties"_s}}},
         u"deploy it to Cooper, netties."_s, u"deploy it to Kubernetes."_s},
        {"longest run first", {{u"NYC"_s, {u"new york"_s}}, {u"York City"_s, {u"york"_s}}},
         u"flying to new york and york"_s, u"flying to NYC and York City"_s},
        {"number word matches digits", {{u"Gate 7"_s, {u"gate seven"_s}}}, u"at gate 7 now"_s, u"at Gate 7 now"_s},
        {"digits match number word", {{u"G7"_s, {u"gate 7"_s}}}, u"at gate seven now"_s, u"at G7 now"_s},
        {"compound words stay two numbers", {{u"XXI"_s, {u"twenty one"_s}}}, u"chapter twenty one"_s, u"chapter XXI"_s},
        {"no compound to digits", {{u"XXI"_s, {u"21"_s}}}, u"chapter twenty one"_s, u"chapter twenty one"_s},
        {"five words never match", {{u"Five"_s, {u"a b c d e"_s}}}, u"a b c d e"_s, u"a b c d e"_s},
        {"hyphenated variant never matches", {{u"email"_s, {u"e-mail"_s}}}, u"send e-mail"_s, u"send e-mail"_s},
        {"later entry wins a shared variant", {{u"Postgres"_s, {u"post gress"_s}}, {u"PostgreSQL"_s, {u"post gress"_s}}},
         u"use post gress"_s, u"use PostgreSQL"_s},
        {"capital at a sentence start", {{u"kubectl"_s, {u"cube control"_s}}}, u"Cube control works"_s, u"Kubectl works"_s},
        {"lower in a sentence", {{u"kubectl"_s, {u"cube control"_s}}}, u"run cube control now"_s, u"run kubectl now"_s},
        {"stored capital never lowered", {{u"Kubernetes"_s, {u"cooper netties"_s}}}, u"cooper netties"_s, u"Kubernetes"_s},
        {"possessive is another word", {{u"Kubernetes"_s, {u"cooper netties"_s}}}, u"cooper netties's pods"_s, u"cooper netties's pods"_s},
        {"canonically equivalent forms match", {{u"Caf\u00e9Nero"_s, {u"caf\u00e9 nero"_s}}}, u"at cafe\u0301 nero"_s, u"at Caf\u00e9Nero"_s},
        {"empty text", {{u"Kubernetes"_s, {u"cooper netties"_s}}}, u""_s, u""_s},
        {"file name is one word", {{u"TXT"_s, {u"txt"_s}}}, u"open file.txt now"_s, u"open file.txt now"_s},
        {"domain is one word", {{u"Comm"_s, {u"com"_s}}}, u"see example.com or com"_s, u"see example.com or Comm"_s},
        {"dotted variant matches", {{u"USA"_s, {u"u.s.a"_s}}}, u"back in the u.s.a today"_s, u"back in the USA today"_s},
        {"dotted name variant matches", {{u"NodeJS"_s, {u"node.js"_s}}}, u"write it in node.js."_s, u"write it in NodeJS."_s},
        {"decimal number is one word", {{u"Five"_s, {u"5"_s}}}, u"version 3.5 and 5"_s, u"version 3.5 and Five"_s},
        {"Chinese word", {{u"Tokyo"_s, {u"\u6771\u4eac"_s}}}, u"\u6211\u53bb\u6771\u4eac"_s, u"\u6211\u53bbTokyo"_s},
        {"Japanese word among kana", {{u"Tokyo"_s, {u"\u6771\u4eac"_s}}}, u"\u6771\u4eac\u306b\u884c\u304d\u307e\u3059"_s,
         u"Tokyo\u306b\u884c\u304d\u307e\u3059"_s},
        {"hiragana word", {{u"Arigato"_s, {u"\u3042\u308a\u304c\u3068\u3046"_s}}}, u"\u3042\u308a\u304c\u3068\u3046\u3002"_s,
         u"Arigato\u3002"_s},
    };
    for (const Case &c : cases) {
        // Each case gets its own store, because a rule left from an earlier row could match the
        // text of a later one.
        Fixture f(c.rules);
        EXPECT_EQ(f.store->apply(c.in), c.out) << c.name;
    }
}

TEST(VocabularyStoreTest, ApplyCountsHitsAndSavesOnlyWhenSomethingChanged)
{
    Fixture f({{u"Kubernetes"_s, {u"cooper netties"_s}}, {u"Grafana"_s, {}}});
    f.forgetFiles();
    EXPECT_EQ(f.store->apply(u"nothing to see"_s), u"nothing to see"_s);
    EXPECT_FALSE(f.anythingWritten());

    // Each occurrence counts, so one text with the form twice adds two hits, whatever the case it
    // was written in.
    EXPECT_EQ(f.store->apply(u"cooper netties or Cooper Netties"_s), u"Kubernetes or Kubernetes"_s);
    EXPECT_EQ(f.store->entries().at(0).hits, 2);
    EXPECT_EQ(f.fileJson()[0]["hits"], 2);
    // Kubernetes comes first in the settings because it has a variant and hits, and Grafana has
    // neither.
    EXPECT_EQ(Config(f.configPath).customVocabulary(), (QStringList{u"Kubernetes"_s, u"Grafana"_s}));
}

TEST(VocabularyStoreTest, ApplyWithoutVariantsWritesNothing)
{
    Fixture f({{u"Grafana"_s, {}}});
    f.forgetFiles();
    // Only variants are replaced. The word itself is not a spoken form, so its letter case in the
    // text is left alone.
    EXPECT_EQ(f.store->apply(u"grafana"_s), u"grafana"_s);
    EXPECT_FALSE(f.anythingWritten());
}

TEST(VocabularyStoreTest, UpdateNeverWritesADateTheReaderRejects)
{
    // An invalid date, one in year 0, which Qt's calendar does not have, the last second before
    // year 1, and the first second after 9999. None can be written as a four-digit year that reads
    // back.
    const QDateTime dates[] = {
        QDateTime(),
        QDateTime(QDate(0, 12, 31), QTime(23, 0), Qt::UTC),
        QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC).addSecs(-1),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC).addSecs(1),
    };
    for (const QDateTime &date : dates) {
        Fixture f({{u"Kubernetes"_s, {u"cooper netties"_s}}, {u"Grafana"_s, {}}});
        VocabEntry entry = f.store->entries().at(0);
        const QDateTime stored = entry.addedAt;
        entry.addedAt = date;
        entry.variants = {u"cube"_s};
        f.store->update(entry);
        // Reopened because the harm would show only at the next start, when the reader met the
        // date and skipped the entry or the file.
        f.open();
        EXPECT_FALSE(QFile::exists(f.path + u".bad"_s)) << date.toString().toStdString();
        const auto entries = f.store->entries();
        ASSERT_EQ(entries.size(), 2);
        // The stored date is kept while the variants from the same update are taken, so an
        // unusable date does not cost the rest of the edit.
        EXPECT_EQ(entries[0].addedAt, stored);
        EXPECT_EQ(entries[0].variants, QStringList{u"cube"_s});
    }
}

TEST(VocabularyStoreTest, WholeNumberFloatCountsLoadAndCountsStopAtTheLargest)
{
    struct Case {
        // Kept as text so that the file holds "2.0" exactly as typed, and not a number reformatted
        // on the way.
        const char *hits;
        qint64 afterApply;
    };
    // 2.0 is a whole number, loads as 2 and becomes 3 with one match. The second count is already
    // the largest a qint64 holds and must stay there, since adding one would overflow.
    const Case cases[] = {
        {"2.0", 3},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
    };
    for (const Case &c : cases) {
        Fixture f;
        TestEnvironment::writeFile(f.path, QByteArray(R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","word":"Kubernetes",)"
                                                      R"("variants":["cooper netties"],"source":"manual","addedAt":"2025-01-01T00:00:00Z","hits":)")
                                               + c.hits + "}]");
        f.open();
        EXPECT_EQ(f.store->apply(u"cooper netties"_s), u"Kubernetes"_s) << c.hits;
        // QList's value gives a default entry when the list is empty, so a store that refused the
        // file fails the comparison instead of reading past the end.
        EXPECT_EQ(f.store->entries().value(0).hits, c.afterApply) << c.hits;
        EXPECT_FALSE(QFile::exists(f.path + u".bad"_s)) << c.hits;
    }
}

TEST(VocabularyStoreTest, SettingsWordsAheadOfTheFileAreKeptAtTheNextSave)
{
    // A save killed after the settings were written but before the store's file.
    Fixture f({{u"Kubernetes"_s, {u"cooper netties"_s}}});
    f.store->waitForWrites();
    // The store goes first so that it cannot write its file after the settings are changed below.
    f.store.reset();
    f.config->setCustomVocabulary({u"Kubernetes"_s, u"Grafana"_s, u"Loki"_s});
    f.config->saveInBackground();
    f.config->flush();
    QString left;
    // Leaves a temporary file beside the store's file, as an interrupted save would. Its path is
    // kept to check at the end that it has been cleared away.
    const int fd = AtomicFile::openTemporary(f.path, &left);
    ASSERT_GE(fd, 0);
    ::close(fd);
    f.open();
    // Any change that saves will do. It is this save that has to carry the two settings words into
    // the file.
    f.store->add(u"Tempo"_s, {}, u"manual"_s);
    f.store->waitForWrites();

    QStringList words;
    for (const json &object : f.fileJson())
        words.append(QString::fromStdString(object["word"].get<std::string>()));
    // The file's entry comes first, then the two words from the settings in their order, then the
    // word added after the start.
    EXPECT_EQ(words, (QStringList{u"Kubernetes"_s, u"Grafana"_s, u"Loki"_s, u"Tempo"_s}));
    EXPECT_EQ(f.store->entries().at(0).variants, QStringList{u"cooper netties"_s});
    EXPECT_EQ(Config(f.configPath).customVocabulary().size(), 4);
    EXPECT_FALSE(QFile::exists(left));
}

namespace {

// The replacement as it was before the store kept its match index between dictations: the index
// built from the list at every call. The indexed store must give exactly its output.
namespace reference {

// Brings equal-looking spellings to one form. Characters below U+0300 are already composed, so
// text made only of them is returned without normalising. "cafe" with a separate accent becomes
// the same text as the one with U+00E9.
QString composed(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x300)
            return text.normalized(QString::NormalizationForm_C);
    }
    return text;
}

// Both variants and dictated words pass through here, so "Seven", "seven" and "7" all give the key
// "7".
QString keyPiece(const QString &word)
{
    const QString lower = word.toLower();
    const auto number = NumberWords::table().constFind(lower);
    if (number != NumberWords::table().constEnd())
        return QString::number(number.value());
    return lower;
}

// Gives the stored word, with its first letter raised when the spoken form began with a capital
// and the stored word begins with a small letter. "Cube control" turns kubectl into Kubectl. A
// stored capital is never lowered.
QString replacementFor(const QString &word, QStringView spokenFirstWord)
{
    if (word.isEmpty() || spokenFirstWord.isEmpty())
        return word;
    const uint spoken = spokenFirstWord.toUcs4().constFirst();
    // Two UTF-16 units are enough to hold a first character outside the basic plane, and only that
    // first character is used.
    const QList<uint> stored = QStringView(word).left(2).toUcs4();
    const char32_t first = stored.constFirst();
    if (!(QChar::isLetter(spoken) && QChar::isUpper(spoken)) || !(QChar::isLetter(first) && QChar::isLower(first)))
        return word;
    // The number of UTF-16 units to skip, two for a surrogate pair. Skipping one would leave half
    // a character behind the capital.
    const qsizetype firstLength = QChar::requiresSurrogates(first) ? 2 : 1;
    return QString::fromUcs4(&first, 1).toUpper() + word.mid(firstLength);
}

// Builds the index from the entries, gives each word of the text a key, then walks the text and
// looks up the longest run of words first. The replacements are collected with their places and
// put in at the end.
QString apply(const QList<VocabEntry> &entries, const QString &text)
{
    QHash<QString, qsizetype> index;
    qsizetype longest = 1;
    for (qsizetype position = 0; position < entries.size(); ++position) {
        for (const QString &variant : entries[position].variants) {
            QStringList pieces;
            for (const QString &piece : variant.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                pieces.append(keyPiece(piece));
            // Inserting replaces an earlier position under the same key, so the later entry wins a
            // shared variant. Splitting without empty parts and joining again also makes double
            // spaces single.
            index.insert(composed(pieces.join(QLatin1Char(' '))), position);
            longest = std::max(longest, pieces.size());
        }
    }
    if (index.isEmpty())
        return text;
    const QList<WordSegmenter::Span> words = WordSegmenter::words(text);
    QStringList keys;
    // One key for each word at the same index, so a run of words can be looked up by joining its
    // keys, whatever punctuation stood between them.
    for (const WordSegmenter::Span &word : words)
        keys.append(composed(keyPiece(text.mid(word.start, word.end - word.start))));
    QString result = text;
    struct Replacement {
        qsizetype start;
        qsizetype end;
        QString text;
    };
    QList<Replacement> replacements;
    // The loop has no step of its own: a match moves past all its words, so they cannot be used
    // twice, and otherwise it moves on by one.
    for (qsizetype i = 0; i < words.size();) {
        // Never more than four words, so a variant of five is in the index but is not found. The
        // words left are part of the limit because the run below reads keys up to that length.
        const qsizetype most = std::min({longest, words.size() - i, qsizetype(4)});
        bool matched = false;
        for (qsizetype length = most; length >= 1 && !matched; --length) {
            QStringList run;
            for (qsizetype k = 0; k < length; ++k)
                run.append(keys[i + k]);
            const auto found = index.constFind(run.join(QLatin1Char(' ')));
            if (found == index.constEnd())
                continue;
            const QStringView spoken = QStringView(text).mid(words[i].start, words[i].end - words[i].start);
            // Covers everything from the first word's start to the last word's end, so a comma
            // inside "Cooper, netties." goes and the full stop after it stays.
            replacements.append({words[i].start, words[i + length - 1].end, replacementFor(entries[found.value()].word, spoken)});
            i += length;
            matched = true;
        }
        if (!matched)
            ++i;
    }
    // Worked from the back because the places refer to the original text. In "cube and cube" the
    // second form starts at 9, and replacing the first one earlier would have moved it.
    for (auto it = replacements.crbegin(); it != replacements.crend(); ++it)
        result.replace(it->start, it->end - it->start, it->text);
    return result;
}

} // namespace reference

} // namespace

// 1,000 random dictations over a random vocabulary that changes between them (added words and
// variants, imported words, edited entries, removed variants, word edits that drop entries and
// bring them back, a replaced list): the store's output is the reference's, every time.
TEST(VocabularyStoreTest, ApplyMatchesTheUnindexedReplacementOnRandomDictations)
{
    // Picked to collide: "seven" and "7" share a key, as do the two spellings with an accent,
    // while "Strasse" and the form with a sharp s stay different. A small pool also makes matches
    // and shared variants frequent.
    const QStringList pool = {
        u"cooper"_s, u"netties"_s, u"graph"_s, u"ana"_s, u"cube"_s, u"control"_s, u"post"_s, u"gress"_s,
        u"gate"_s, u"seven"_s, u"7"_s, u"twenty"_s, u"one"_s, u"the"_s, u"and"_s, u"jason"_s,
        u"caf\u00e9"_s, u"cafe\u0301"_s, u"\u00c9cole"_s, u"nero"_s, u"u.s.a"_s, u"node.js"_s, u"\u6771\u4eac"_s,
        u"e-mail"_s, u"Strasse"_s, u"stra\u00dfe"_s, u"x"_s,
    };
    // A fixed seed gives the same rounds at every run, so a failing round can be repeated.
    QRandomGenerator random(38);
    const auto pick = [&] { return pool.at(random.bounded(pool.size())); };
    // One to the given number of words, joined by a double space about one time in eight. With
    // five words the phrase is too long to match at all, and the store has to agree on that as
    // well.
    const auto phrase = [&](int most) {
        QStringList words;
        const int count = 1 + random.bounded(most);
        for (int k = 0; k < count; ++k)
            words.append(pick());
        return words.join(random.bounded(8) == 0 ? u"  "_s : u" "_s);
    };
    // Starts with a small or a capital letter at random, so that both outcomes of the capital rule
    // come up.
    const auto newWord = [&](int n) { return (random.bounded(2) ? u"term"_s : u"Term"_s) + QString::number(n); };

    Fixture f;
    for (int n = 0; n < 120; ++n)
        f.store->add(newWord(n), {phrase(5), phrase(3)}, u"manual"_s);
    static const QString punctuation[] = {u" "_s, u", "_s, u". "_s, u"? "_s, u" - "_s};
    const auto anyEntry = [&] { return f.store->entries().at(random.bounded(int(f.store->entries().size()))); };
    QList<VocabEntry> dropped;
    for (int round = 0; round < 1'000; ++round) {
        // Nine of every hundred rounds edit the list and the others only dictate, so an index kept
        // between calls is used both unchanged and right after each kind of edit.
        switch (round % 100) {
        case 10: {
            const QStringList before = f.store->sortedWords();
            QStringList after = before;
            after.removeAt(random.bounded(int(after.size())));
            // Kept until the edit five rounds later, which puts the same entries back with their
            // variants.
            dropped = f.store->commitWordEdit(before, after);
            break;
        }
        case 15: {
            const QStringList before = f.store->sortedWords();
            QStringList after = before;
            for (const VocabEntry &entry : std::as_const(dropped))
                after.append(entry.word);
            f.store->commitWordEdit(before, after, dropped);
            break;
        }
        case 20:
            f.store->add(newWord(1'000 + round), {phrase(4)}, u"manual"_s);
            break;
        case 40:
        case 45:
            f.store->add(anyEntry().word, {phrase(2)}, u"learned"_s);
            break;
        case 50:
            f.store->addWords({newWord(2'000 + round), anyEntry().word}, u"import"_s);
            break;
        case 70: {
            const VocabEntry entry = anyEntry();
            // An entry may have lost its variants in an earlier round, and then there is none to
            // pick.
            if (!entry.variants.isEmpty())
                f.store->removeVariant(entry.id, entry.variants.at(random.bounded(int(entry.variants.size()))));
            break;
        }
        case 60: {
            VocabEntry entry = anyEntry();
            entry.variants = {phrase(3)};
            f.store->update(entry);
            break;
        }
        case 80: {
            QStringList words = f.store->sortedWords();
            words.removeAt(random.bounded(int(words.size())));
            // Besides dropping a word this puts the list into sorted order. Positions change, and
            // with them which entry is later and wins a shared variant.
            f.store->replaceAll(words);
            break;
        }
        }
        QString text;
        const int words = 1 + random.bounded(40);
        for (int k = 0; k < words; ++k) {
            QString word = pick();
            if (random.bounded(6) == 0)
                word[0] = word[0].toUpper();
            text += word + punctuation[random.bounded(int(std::size(punctuation)))];
        }
        // Computed from the entries before the store applies the text, because the call below adds
        // hits to them.
        const QString expected = reference::apply(f.store->entries(), text);
        ASSERT_EQ(f.store->apply(text), expected) << "round " << round;
    }
}

// Every change of the list is heard once, on the main thread, after it was made, whichever
// thread made it: at once on the main thread; from a worker (a dictation's learned word or hit)
// later, with the worker never waiting for the main thread. A call that changes nothing is not
// heard.
TEST(VocabularyStoreTest, ChangesAreAnnouncedOnTheMainThread)
{
    using Change = std::function<void(VocabularyStore &)>;
    struct Case {
        const char *name;
        Change change;
        bool heard;
    };
    // The cases run in this order on one store and build on each other. The "cube" learned in the
    // second is repeated in the third, counted in the fourth and removed in the sixth, so moving a
    // row changes what the next ones see.
    const Case cases[] = {
        {"a new word", [](VocabularyStore &s) { s.add(u"Grafana"_s, {}, u"manual"_s); }, true},
        {"a learned spoken form of a held word", [](VocabularyStore &s) { s.add(u"kubernetes"_s, {u"cube"_s}, u"learned"_s); }, true},
        {"the same word and form again", [](VocabularyStore &s) { s.add(u"KUBERNETES"_s, {u"cube"_s}, u"learned"_s); }, false},
        {"a hit counted", [](VocabularyStore &s) { s.apply(u"a cube"_s); }, true},
        {"a text without a spoken form", [](VocabularyStore &s) { s.apply(u"nothing here"_s); }, false},
        {"a spoken form removed", [&](VocabularyStore &s) { s.removeVariant(idOf(s, u"Kubernetes"_s), u"cube"_s); }, true},
        {"a form the entry lacks", [&](VocabularyStore &s) { s.removeVariant(idOf(s, u"Kubernetes"_s), u"cube"_s); }, false},
        {"words imported", [](VocabularyStore &s) { s.addWords({u"Loki"_s, u"Helm"_s}, u"manual"_s); }, true},
        {"held words imported", [](VocabularyStore &s) { s.addWords({u"loki"_s}, u"manual"_s); }, false},
        {"a word dropped by an edit", [](VocabularyStore &s) { s.commitWordEdit({u"Helm"_s}, {}); }, true},
        {"the same list again", [](VocabularyStore &s) { s.replaceAll(s.sortedWords()); }, false},
        {"an entry replaced", [&](VocabularyStore &s) { VocabEntry e = s.entries().at(0); e.hits = 9; s.update(e); }, true},
        {"an entry replaced by itself", [&](VocabularyStore &s) { s.update(s.entries().at(0)); }, false},
    };
    for (const bool onWorker : {false, true}) {
        Fixture f({{u"Kubernetes"_s, {u"cooper netties"_s}}});
        VocabularyStore &store = *f.store;
        int heard = 0;
        bool offMain = false;
        QList<VocabEntry> seen; // the list as the listener read it
        // The connection is tied to this object and ends with it, before the variables the
        // listener writes to are gone.
        QObject context;
        QObject::connect(&store, &VocabularyStore::entriesChanged, &context, [&] {
            ++heard;
            offMain = offMain || !Tasks::isMainThread();
            // Reading the list from inside the listener shows that the change was already made
            // when it was announced.
            seen = store.entries();
        });
        for (const Case &c : cases) {
            const std::string name = std::string(c.name) + (onWorker ? " (worker)" : " (main)");
            heard = 0;
            if (onWorker) {
                bool delivered = false;
                std::thread([&] {
                    c.change(store);
                    // Queued behind the announcement, if there is one.
                    Tasks::onMain([&] { delivered = true; }, true);
                }).join();
                // The worker has been joined and the main thread has not yet returned to its event
                // loop, so nothing can have been heard. A worker that waited for the main thread
                // would never have got to the join.
                EXPECT_EQ(heard, 0) << name;
                ASSERT_TRUE(TestEnvironment::waitFor([&] { return delivered; }, std::chrono::seconds(60))) << name;
            } else {
                c.change(store);
            }
            // Checked only after the queued marker has run, so a missing or second announcement
            // cannot simply be late.
            EXPECT_EQ(heard, c.heard ? 1 : 0) << name;
            if (c.heard) {
                EXPECT_EQ(seen, store.entries()) << name;
            }
        }
        EXPECT_FALSE(offMain);

        // A change still on its way when the store goes is dropped with it.
        heard = 0;
        std::thread([&] { store.add(u"Argo"_s, {}, u"learned"_s); }).join();
        f.store->waitForWrites();
        f.store.reset();
        // Delivers whatever is still queued. The announcement from the worker was meant for a
        // store that no longer exists, so the count stays at zero.
        QCoreApplication::processEvents();
        EXPECT_EQ(heard, 0);
    }
}

// A change whose caller hears of its write and whose write fails is taken back out of the list
// before the caller hears why, so a page never shows what the file lacks; a change that was
// written stays, and so does one whose caller does not listen (a dictation's). The file cannot
// be replaced while a folder stands in its place.
TEST(VocabularyStoreTest, AChangeWhoseWriteFailsIsTakenBackBeforeItsCallerHearsWhy)
{
    using Change = std::function<void(VocabularyStore &, WriteReceiver)>;
    struct Case {
        const char *name;
        Change change;
    };
    const Case cases[] = {
        {"a new rule", [](VocabularyStore &s, WriteReceiver w) { s.add(u"Grafana"_s, {u"graph ana"_s}, u"manual"_s, w); }},
        {"a spoken form for a held word",
         [](VocabularyStore &s, WriteReceiver w) { s.add(u"kubernetes"_s, {u"cube"_s}, u"manual"_s, w); }},
        {"a spoken form removed",
         [&](VocabularyStore &s, WriteReceiver w) { s.removeVariant(idOf(s, u"Kubernetes"_s), u"cooper netties"_s, w); }},
        {"words imported", [](VocabularyStore &s, WriteReceiver w) { s.addWords({u"Loki"_s, u"Helm"_s}, u"manual"_s, w); }},
        {"a word edit", [](VocabularyStore &s, WriteReceiver w) {
             // One edit that drops Kubernetes and adds Tempo, so taking it back has to undo a
             // removal and an addition together.
             s.commitWordEdit({u"Kubernetes"_s, u"Argo"_s}, {u"Argo"_s, u"Tempo"_s}, {}, nullptr, w);
         }},
    };
    for (const Case &c : cases) {
        Fixture f({{u"Kubernetes"_s, {u"cooper netties"_s}}, {u"Argo"_s, {}}});
        const QList<VocabEntry> before = f.store->entries();
        f.store->waitForWrites();
        // The folder can take the file's place only once the seeding writes are finished, hence
        // the wait above.
        ASSERT_TRUE(QFile::remove(f.path));
        ASSERT_TRUE(QDir().mkdir(f.path));

        std::optional<WriteOutcome> heard;
        QList<VocabEntry> whenHeard;
        const WriteReceiver listen = [&](const WriteOutcome &outcome) {
            heard = outcome;
            // The list is copied at the moment the caller is told. Reading it after the wait would
            // not show whether the change was taken back before or after that.
            whenHeard = f.store->entries();
        };
        c.change(*f.store, listen);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return heard.has_value(); }, std::chrono::seconds(60))) << c.name;
        EXPECT_FALSE(heard->written()) << c.name;
        EXPECT_EQ(heard->userText(u"Couldn't save the rule"_s),
                  u"Couldn't save the rule: vocabulary2.json could not be written (%1)."_s.arg(TestEnvironment::systemErrorText(EISDIR))) << c.name;
        EXPECT_EQ(whenHeard, before) << c.name;
        // The settings mirror has to be taken back with the list, otherwise the refused word would
        // return from the settings at the next start.
        EXPECT_EQ(f.store->sortedWords(), f.config->customVocabulary()) << c.name;

        // The same change written: kept.
        ASSERT_TRUE(QDir(f.path).removeRecursively());
        heard.reset();
        // Runs against the list as it was restored, so this also shows that a failed change can
        // simply be tried again.
        c.change(*f.store, listen);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return heard.has_value(); }, std::chrono::seconds(60))) << c.name;
        EXPECT_TRUE(heard->written()) << c.name;
        EXPECT_NE(f.store->entries(), before) << c.name;
        EXPECT_EQ(f.fileJson().size(), size_t(f.store->entries().size())) << c.name;
    }

    // Nobody listening (a word learned by a dictation): the change stays in memory.
    Fixture f;
    f.store->waitForWrites();
    ASSERT_TRUE(QDir().mkdir(f.path));
    f.store->add(u"Grafana"_s, {u"graph ana"_s}, u"learned"_s);
    f.store->waitForWrites();
    // Lets anything queued for the main thread run, so that a change taken back late would show in
    // the check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.store->sortedWords(), QStringList{u"Grafana"_s});
}

// The program's stores of the user's words read their files on a task: naming them on the main
// thread (as the launch does, handing them to the dictation) reads nothing there, a dictation's
// task that needs them first reads them itself, and the main thread hears when they are in.
TEST(VocabularyStoreTest, TheSharedStoresLoadOffTheMainThread)
{
    QByteArray words = "[";
    for (int i = 0; i < 10'000; ++i) {
        // Room for the 36 characters of an id and the closing zero: 24 fixed ones and a number
        // padded to 12 digits, which makes each id different.
        char id[37];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
        words += (i ? "," : "") + QByteArray(R"({"id":")") + id + R"(","word":"Term)" + QByteArray::number(i)
            + R"(","variants":["spoken term )" + QByteArray::number(i)
            + R"("],"source":"manual","addedAt":"2025-03-01T09:30:00Z","hits":0})";
    }
    // Must be in place before the shared store is first used, since that is when its loading is
    // set going.
    TestEnvironment::writeFile(DataFolder::filePath(u"vocabulary2.json"_s), words + "]");
    {
        // These stores live only in this block, so their files are written and closed before the
        // shared ones open the same paths.
        SnippetStore snippets(DataFolder::filePath(u"snippets.json"_s));
        snippets.add(u"my address"_s, u"1 Main Street"_s);
        snippets.waitForWrites();
        LearnedTerms(DataFolder::filePath(u"learned_terms.json"_s)).addTerm(u"Grafana"_s);
    }

    // Every thread of the task pool busy, and more waiting: no load task begins before the end.
    std::atomic<bool> release{false};
    // The tasks spin until the flag is set, which holds back a load handed to the pool. Whatever
    // is in memory before that was read by the thread that needed it.
    for (int i = 0; i < 256; ++i)
        Tasks::run([&release] {
            while (!release)
                QThread::msleep(1);
        });
    VocabularyStore &vocabulary = VocabularyStore::shared();
    SnippetStore &snippets = SnippetStore::shared();
    LearnedTerms &learned = LearnedTerms::shared();
    int vocabularyIn = 0;
    int snippetsIn = 0;
    QObject listener;
    QObject::connect(&vocabulary, &VocabularyStore::entriesChanged, &listener, [&] { ++vocabularyIn; });
    QObject::connect(&snippets, &SnippetStore::snippetsChanged, &listener, [&] { ++snippetsIn; });
    // Empty although the file has 10,000 entries, because naming the store on the main thread must
    // not read it. From here on the checks do not end the test early, as the waiting tasks use a
    // flag that lives in this function.
    EXPECT_TRUE(vocabulary.entries().isEmpty());
    EXPECT_TRUE(snippets.snippets().isEmpty());
    EXPECT_TRUE(learned.topTerms(10).isEmpty());

    // A dictation right after the launch: its task reads what it needs.
    QString replaced;
    std::optional<QString> expanded;
    QStringList terms;
    // A thread of its own, since a task given to the busy pool would not start before the release.
    std::thread([&] {
        replaced = vocabulary.apply(u"say spoken term 4242 now"_s);
        expanded = snippets.expand(u"My address."_s);
        terms = learned.topTerms(10);
    }).join();
    EXPECT_EQ(replaced, u"say Term4242 now"_s);
    EXPECT_EQ(expanded, u"1 Main Street"_s);
    EXPECT_EQ(terms, QStringList{u"Grafana"_s});
    // The announcements reach the main thread while the pool is still blocked, so they come from
    // the load done by the dictation's thread.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return vocabularyIn > 0 && snippetsIn > 0; }));
    EXPECT_EQ(vocabulary.entries().size(), 10'000);
    EXPECT_EQ(snippets.snippets().size(), 1);
    EXPECT_EQ(learned.topTerms(10), QStringList{u"Grafana"_s});
    // Set before waiting for the tasks, which would otherwise never finish. The wait also keeps
    // the flag alive until the last of them has read it.
    release = true;
    Tasks::waitForAll();
    vocabulary.waitForWrites();
    snippets.waitForWrites();
}
