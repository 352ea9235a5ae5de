/*
 * Runs a SnippetStore against a real JSON file in a temporary directory and checks both what
 * callers see and what reaches the disk. Fixture owns the directory, the path and the store; many
 * tests put a file in place, call open() to load it, act on the store and read the result back
 * through fileJson(). Saves finish in the background, so the file is inspected or swapped only
 * after waitForWrites(). The last two tests follow announcements and write outcomes to the main
 * thread, waiting for them with TestEnvironment::waitFor.
 */
#include "SnippetStore.h"

#include "AtomicFile.h"

#include "Tasks.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace Qt::StringLiterals;

// Readable failure messages for QString values.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
using json = nlohmann::json;

namespace {

// Members are initialised in declaration order, so path can use dir, and the constructor body
// opens the store once both exist. Destruction runs the other way: the store goes before the
// directory it writes to.
struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath(u"snippets.json"_s);
    std::unique_ptr<SnippetStore> store;

    Fixture() { open(); }

    // Reopens the same path as a restart would, letting pending saves finish so that the new store
    // reads the final file. The constructor calls it with no store yet, hence the null check.
    void open()
    {
        if (store)
            store->waitForWrites();
        // Without this reset, make_unique would construct the new store before the assignment
        // destroyed the old one, and two stores would briefly share the path.
        store.reset();
        store = std::make_unique<SnippetStore>(path);
    }

    // Puts a copy of a file from the ORVELLA_TEST_DATA directory at the store's path. Call open()
    // afterwards, so that a new store reads it.
    void installFixture(const char *name)
    {
        const QString source = QString::fromLocal8Bit(qgetenv("ORVELLA_TEST_DATA")) + u'/' + QString::fromLatin1(name);
        // QFile::copy never overwrites, so a file already at the path would make it fail.
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(source, path));
        // The copy takes on the permissions of its source, which may be read-only; the owner needs
        // write permission here.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    // Waits first, as a queued save might not have reached the file yet. Malformed or empty
    // content makes json::parse throw, which gtest reports as a failure of the test.
    json fileJson()
    {
        store->waitForWrites();
        return json::parse(TestEnvironment::readFile(path).toStdString());
    }
};

} // namespace

TEST(SnippetStoreTest, NormalizeTrigger)
{
    struct Case {
        QString in;
        QString out;
    };
    // White space is trimmed and its runs become one space, including line breaks and U+2003, and
    // end marks go only from the very end. In "hello ! ." the full stop goes and then the space
    // before it, but stripping does not start again, so "hello !" keeps its mark. Quotes and
    // hyphens stay.
    const Case cases[] = {
        {u"  My   Sign-Off!! "_s, u"my sign-off"_s},
        {u"Thanks."_s, u"thanks"_s},
        {u"hello ! ."_s, u"hello !"_s},
        {u"...?"_s, u""_s},
        {u"Line\none\t two"_s, u"line one two"_s},
        {u"\u00a0Best,\u2003regards?"_s, u"best, regards"_s},
        {u"\"Quoted\" - yes"_s, u"\"quoted\" - yes"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SnippetStore::normalizeTrigger(c.in), c.out) << c.in.toStdString();
}

TEST(SnippetStoreTest, AddRefusesBlankAndTakenTriggers)
{
    Fixture f;
    // The trigger is stored trimmed but otherwise as typed, "sign-off.", while comparison uses the
    // normalized "sign-off". That is why both of the next spellings count as taken.
    EXPECT_TRUE(f.store->add(u"  sign-off. "_s, u"\n Best regards,\nSam \n"_s));
    EXPECT_FALSE(f.store->add(u"Sign-off"_s, u"Best regards"_s));
    EXPECT_FALSE(f.store->add(u"SIGN-OFF!"_s, u"Other"_s));
    EXPECT_FALSE(f.store->add(u"   "_s, u"Body"_s));
    EXPECT_FALSE(f.store->add(u"reply"_s, u"\n\n"_s));
    // Only end marks: accepted (never counts as taken) but never expands.
    EXPECT_TRUE(f.store->add(u"?!"_s, u"odd"_s));
    // This normalizes to the same empty string as "?!", so comparing normalized triggers alone
    // would refuse it.
    EXPECT_TRUE(f.store->add(u"..."_s, u"odder"_s));
    EXPECT_EQ(f.store->expand(u"?!"_s), std::nullopt);

    const auto snippets = f.store->snippets();
    ASSERT_EQ(snippets.size(), 3);
    EXPECT_EQ(snippets[0].trigger, u"sign-off."_s);
    EXPECT_EQ(snippets[0].body, u"Best regards,\nSam"_s);
    EXPECT_EQ(snippets[0].hits, 0);
    EXPECT_EQ(f.store->triggers(), (QStringList{u"sign-off."_s, u"?!"_s, u"..."_s}));
}

TEST(SnippetStoreTest, ExpandMatchesTheWholeTextAndCountsUses)
{
    Fixture f;
    ASSERT_TRUE(f.store->add(u"my sign off"_s, u"Best,\nSam"_s));
    EXPECT_EQ(f.store->expand(u"My sign off."_s), u"Best,\nSam"_s);
    EXPECT_EQ(f.store->expand(u" MY  SIGN OFF "_s), u"Best,\nSam"_s);
    EXPECT_EQ(f.store->snippets().at(0).hits, 2);
    EXPECT_EQ(f.fileJson()[0]["hits"], 2);

    // A text that matches nothing writes nothing.
    QFile::remove(f.path);
    // The file was deleted just before, so any save would create it again; its absence after the
    // wait shows that none happened. The trigger is part of this text but not all of it, which is
    // no match.
    EXPECT_EQ(f.store->expand(u"please use my sign off"_s), std::nullopt);
    f.store->waitForWrites();
    EXPECT_FALSE(QFile::exists(f.path));
}

TEST(SnippetStoreTest, RemoveKeepsOrderAndAlwaysSaves)
{
    Fixture f;
    f.store->add(u"a1"_s, u"A"_s);
    f.store->add(u"b2"_s, u"B"_s);
    f.store->add(u"c3"_s, u"C"_s);
    f.store->remove(f.store->snippets().at(1).id);
    EXPECT_EQ(f.store->triggers(), (QStringList{u"a1"_s, u"c3"_s}));
    f.store->waitForWrites();
    QFile::remove(f.path);
    // An id that is not in the list removes nothing but still saves, so the deleted file comes
    // back with the two remaining snippets.
    f.store->remove(QUuid::createUuid());
    EXPECT_EQ(f.fileJson().size(), 2u);
}

TEST(SnippetStoreTest, FileIsCompactAndRoundTrips)
{
    Fixture f;
    f.store->add(u"addr"_s, u"1 Main St\nSpringfield \"West\""_s);
    const json array = f.fileJson();
    ASSERT_EQ(array.size(), 1u);
    // The five keys are id, trigger, body, addedAt and hits.
    EXPECT_EQ(array[0].size(), 5u);
    EXPECT_EQ(array[0]["body"], "1 Main St\nSpringfield \"West\"");
    // The body does contain a line break, but JSON escapes it as a backslash and an n, so a raw
    // newline byte could only come from indented output.
    EXPECT_FALSE(TestEnvironment::readFile(f.path).contains('\n'));
    const auto before = f.store->snippets();
    f.open();
    EXPECT_EQ(f.store->snippets(), before);
}

TEST(SnippetStoreTest, OlderFormIsConvertedAndRewritten)
{
    Fixture f;
    f.installFixture("snippets-older-form.json");
    f.open();
    const auto snippets = f.store->snippets();
    ASSERT_EQ(snippets.size(), 1);
    EXPECT_EQ(snippets[0].trigger, u"hi"_s);
    EXPECT_EQ(snippets[0].body, u"Hello there"_s);
    // Nothing was changed after open(), so the current form found here comes from the rewrite that
    // loading itself started.
    const json array = f.fileJson();
    ASSERT_EQ(array.size(), 1u);
    EXPECT_EQ(array[0]["trigger"], "hi");
    EXPECT_TRUE(array[0].contains("id"));
    EXPECT_FALSE(QFile::exists(f.path + u".bad"_s));
}

TEST(SnippetStoreTest, DuplicateTriggersFromOlderFormExpandTheFirst)
{
    Fixture f;
    // Both triggers normalize to "hi", a pair that add() would refuse but an older file can hold.
    // File order decides which one expands.
    TestEnvironment::writeFile(f.path, R"([{"trigger":"Hi","text":"first"},{"trigger":"hi.","text":"second"}])");
    f.open();
    EXPECT_EQ(f.store->expand(u"hi"_s), u"first"_s);
}

TEST(SnippetStoreTest, FileInNeitherFormIsMovedAsideNotOverwritten)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // Each content fails both readings. The object that lacks only hits is not in the current form
    // and, having "body" rather than "text", not in the older one either.
    const Case cases[] = {
        {"numeric value in older form", TestEnvironment::readFile(QString::fromLocal8Bit(qgetenv("ORVELLA_TEST_DATA")) + u"/snippets-older-form-numeric.json"_s)},
        {"broken JSON", R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","trigger":"hi")"},
        {"object instead of array", R"({"trigger":"hi","text":"Hello"})"},
        {"every object lacks hits",
         R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","trigger":"hi","body":"Hello","addedAt":"2025-01-01T00:00:00Z"}])"},
        {"older form without text", R"([{"trigger":"hi","body":"Hello"}])"},
    };
    for (const Case &c : cases) {
        Fixture f;
        TestEnvironment::writeFile(f.path, c.bytes);
        f.open();
        EXPECT_TRUE(f.store->snippets().isEmpty()) << c.name;
        // Adding forces a save, the moment at which the unreadable content would be lost. By then
        // it has to be in the ".bad" file byte for byte, while the new file holds just this
        // snippet.
        EXPECT_TRUE(f.store->add(u"new"_s, u"New"_s)) << c.name;
        f.store->waitForWrites();
        EXPECT_EQ(TestEnvironment::readFile(f.path + u".bad"_s), c.bytes) << c.name;
        EXPECT_EQ(f.fileJson().size(), 1u) << c.name;
    }
}

TEST(SnippetStoreTest, EmptyCurrentFormIsNotRewritten)
{
    Fixture f;
    // The space between the brackets is a marker: a compact save would write "[]", so finding the
    // same bytes again shows that loading did not save.
    TestEnvironment::writeFile(f.path, "[ ]");
    f.open();
    f.store->waitForWrites();
    EXPECT_TRUE(f.store->snippets().isEmpty());
    EXPECT_EQ(TestEnvironment::readFile(f.path), QByteArray("[ ]"));
}

TEST(SnippetStoreTest, OlderFormWithSomeUnusableObjectsKeepsTheFileAsideAndTheRest)
{
    Fixture f;
    // Only the first object is usable: the second has no text and the third a blank trigger. The
    // usable one is loaded and saved, and since two were dropped the original bytes are kept under
    // ".bad".
    const QByteArray bytes = R"([{"trigger":"hi","text":"Hello"},{"trigger":"bye"},{"trigger":" ","text":"x"}])";
    TestEnvironment::writeFile(f.path, bytes);
    f.open();
    ASSERT_EQ(f.store->snippets().size(), 1);
    EXPECT_EQ(f.fileJson().size(), 1u);
    EXPECT_EQ(TestEnvironment::readFile(f.path + u".bad"_s), bytes);
}

TEST(SnippetStoreTest, WholeNumberFloatCountsLoadAndCountsStopAtTheLargest)
{
    struct Case {
        const char *hits;
        qint64 afterExpand;
    };
    // "2.0" is written as a float but is whole, so it loads as 2 and one use makes it 3. The other
    // value is already the largest qint64; a use must leave it there, as adding one would
    // overflow.
    const Case cases[] = {
        {"2.0", 3},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
    };
    for (const Case &c : cases) {
        Fixture f;
        TestEnvironment::writeFile(f.path, QByteArray(R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","trigger":"hi",)"
                                                      R"("body":"Hello","addedAt":"2025-01-01T00:00:00Z","hits":)") + c.hits + "}]");
        f.open();
        EXPECT_EQ(f.store->expand(u"hi"_s), u"Hello"_s) << c.hits;
        EXPECT_EQ(f.store->snippets().value(0).hits, c.afterExpand) << c.hits;
        EXPECT_FALSE(QFile::exists(f.path + u".bad"_s)) << c.hits;
    }
}

// The temporary an interrupted save left goes when the store is read; the user's files beside
// it stay, also one whose name only looks like a temporary's.
TEST(SnippetStoreTest, TemporaryFilesOfAnInterruptedSaveAreRemovedAtStart)
{
    Fixture f;
    TestEnvironment::writeFile(f.path, "[]");
    QString left;
    // AtomicFile itself picks the name, so the leftover is one that the clean-up has to recognise.
    const int fd = AtomicFile::openTemporary(f.path, &left);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "[{", 2), 2);
    ::close(fd); // as a killed save lets go of it
    TestEnvironment::writeFile(f.path + u".a1B2c3"_s, "the user's");
    // Files set aside under ".bad" hold the user's original data, so the clean-up must pass over
    // them.
    TestEnvironment::writeFile(f.path + u".bad"_s, "kept");
    TestEnvironment::writeFile(f.path + u".bad.1"_s, "kept");
    f.open();
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_TRUE(QFile::exists(f.path + u".a1B2c3"_s));
    EXPECT_TRUE(QFile::exists(f.path + u".bad"_s));
    EXPECT_TRUE(QFile::exists(f.path + u".bad.1"_s));
}

// Every change of the list is heard once, on the main thread, after it was made, whichever
// thread made it: at once on the main thread; from a worker (a dictation counting a use) later,
// with the worker never waiting for the main thread. A call that changes nothing is not heard.
TEST(SnippetStoreTest, ChangesAreAnnouncedOnTheMainThread)
{
    struct Case {
        const char *name;
        std::function<void(SnippetStore &)> change;
        bool heard;
    };
    // The cases share one store and depend on their order: the first adds the trigger that the
    // second finds taken and the third expands, and the fifth removes it from index 0.
    const Case cases[] = {
        {"a snippet added", [](SnippetStore &s) { s.add(u"my sign off"_s, u"Best, Sam"_s); }, true},
        {"a taken trigger", [](SnippetStore &s) { s.add(u"My sign off."_s, u"x"_s); }, false},
        {"a use counted", [](SnippetStore &s) { s.expand(u"my sign off"_s); }, true},
        {"a text that is no trigger", [](SnippetStore &s) { s.expand(u"hello"_s); }, false},
        {"a snippet removed", [](SnippetStore &s) { s.remove(s.snippets().at(0).id); }, true},
        {"an unknown id", [](SnippetStore &s) { s.remove(QUuid::createUuid()); }, false},
    };
    for (const bool onWorker : {false, true}) {
        Fixture f;
        SnippetStore &store = *f.store;
        int heard = 0;
        bool offMain = false;
        QList<Snippet> seen; // the list as the listener read it
        // Declared after the variables the listener writes to, so it is destroyed before them and
        // the connection ends first.
        QObject context;
        QObject::connect(&store, &SnippetStore::snippetsChanged, &context, [&] {
            ++heard;
            offMain = offMain || !Tasks::isMainThread();
            seen = store.snippets();
        });
        for (const Case &c : cases) {
            const std::string name = std::string(c.name) + (onWorker ? " (worker)" : " (main)");
            heard = 0;
            if (onWorker) {
                bool delivered = false;
                // join() blocks the main thread, so a worker that waited for it would hang here.
                // It also means no announcement can have run yet, which the check for 0 below
                // relies on.
                std::thread([&] {
                    c.change(store);
                    // Queued behind the announcement, if there is one.
                    Tasks::onMain([&] { delivered = true; }, true);
                }).join();
                EXPECT_EQ(heard, 0) << name;
                // Once delivered is set, an announcement queued earlier has run too, so a count of
                // 0 is final and not just early.
                ASSERT_TRUE(TestEnvironment::waitFor([&] { return delivered; }, std::chrono::seconds(60))) << name;
            } else {
                c.change(store);
            }
            EXPECT_EQ(heard, c.heard ? 1 : 0) << name;
            if (c.heard) {
                EXPECT_EQ(seen, store.snippets()) << name;
            }
        }
        EXPECT_FALSE(offMain);

        // A change still on its way when the store goes is dropped with it.
        heard = 0;
        std::thread([&] { store.add(u"thanks"_s, u"Thank you!"_s); }).join();
        f.store->waitForWrites();
        f.store.reset();
        // Gives a leftover announcement its chance to arrive; without this the count would be 0 in
        // any case.
        QCoreApplication::processEvents();
        EXPECT_EQ(heard, 0);
    }
}

// An added or removed snippet whose write fails is taken back (the added one leaves the list,
// the removed one returns to its place) before the caller hears why.
TEST(SnippetStoreTest, AChangeWhoseWriteFailsIsTakenBackBeforeItsCallerHearsWhy)
{
    struct Case {
        const char *name;
        std::function<void(SnippetStore &, WriteReceiver)> change;
    };
    const Case cases[] = {
        {"a snippet added", [](SnippetStore &s, WriteReceiver w) { s.add(u"my address"_s, u"1 Main St"_s, w); }},
        {"a snippet removed", [](SnippetStore &s, WriteReceiver w) { s.remove(s.snippets().at(0).id, w); }},
    };
    for (const Case &c : cases) {
        Fixture f;
        ASSERT_TRUE(f.store->add(u"my signature"_s, u"Best, Ada"_s));
        ASSERT_TRUE(f.store->add(u"sign off"_s, u"Cheers"_s));
        const QList<Snippet> before = f.store->snippets();
        // A save still queued could otherwise put the file back between its removal and the mkdir.
        f.store->waitForWrites();
        ASSERT_TRUE(QFile::remove(f.path));
        // A directory in the file's place makes the save fail with EISDIR even for a user whom
        // file permissions would not stop, such as root.
        ASSERT_TRUE(QDir().mkdir(f.path));

        std::optional<WriteOutcome> heard;
        QList<Snippet> whenHeard;
        // Copies the list inside the receiver, because the change must already be undone at that
        // moment and not merely some time later.
        const WriteReceiver listen = [&](const WriteOutcome &outcome) {
            heard = outcome;
            whenHeard = f.store->snippets();
        };
        c.change(*f.store, listen);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return heard.has_value(); }, std::chrono::seconds(60))) << c.name;
        EXPECT_EQ(heard->userText(u"Couldn't save the snippet"_s),
                  u"Couldn't save the snippet: snippets.json could not be written (%1)."_s.arg(TestEnvironment::systemErrorText(EISDIR))) << c.name;
        EXPECT_EQ(whenHeard, before) << c.name;

        ASSERT_TRUE(QDir(f.path).removeRecursively());
        heard.reset();
        // Repeats the same call on the same store. For the added snippet this works only because
        // the failed attempt was taken back; otherwise its trigger would count as taken.
        c.change(*f.store, listen);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return heard.has_value(); }, std::chrono::seconds(60))) << c.name;
        EXPECT_TRUE(heard->written()) << c.name;
        EXPECT_NE(f.store->snippets(), before) << c.name;
    }
}
