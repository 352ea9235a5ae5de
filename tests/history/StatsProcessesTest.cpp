// Several processes recording into one stats.json: nothing is lost and no reader ever sees a
// half-written file.
#include "Stats.h"

#include "Config.h"
#include "SetAsideRecorder.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

using json = nlohmann::json;
using namespace Qt::StringLiterals;

TEST(StatsProcessesTest, TwoProcessesRecordingAtOnceLoseNothing)
{
    constexpr int perProcess = 200;
    Config::shared().setHistoryEnabled(true);
    Config::shared().saveInBackground();
    Config::shared().flush();
    QFile::remove(Stats::filePath());

    std::vector<std::unique_ptr<QProcess>> recorders;
    for (const char *tag : {"first", "second"}) {
        recorders.push_back(std::make_unique<QProcess>());
        recorders.back()->start(QStringLiteral(ORVELLA_STATS_RECORDER),
                                {QString::fromLatin1(tag), QString::number(perProcess)});
        ASSERT_TRUE(recorders.back()->waitForStarted(5000));
    }
    // Read along while they write: whenever the file exists it is a whole document.
    int reads = 0;
    QElapsedTimer timer;
    timer.start();
    for (bool running = true; running && timer.elapsed() < 120'000;) {
        running = false;
        for (const auto &p : recorders) {
            if (p->state() != QProcess::NotRunning && !p->waitForFinished(2))
                running = true;
        }
        QFile file(Stats::filePath());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            ASSERT_TRUE(json::accept(bytes.constBegin(), bytes.constEnd())) << "read " << reads;
            ++reads;
        }
    }
    for (const auto &p : recorders) {
        ASSERT_EQ(p->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }

    EXPECT_EQ(Stats::summary().totalSessions, 2 * perProcess);
    const auto history = Stats::history();
    ASSERT_EQ(history.size(), size_t(2 * perProcess));
    QSet<QString> texts;
    for (const auto &entry : history)
        texts.insert(entry.fullText);
    EXPECT_EQ(texts.size(), 2 * perProcess);
    EXPECT_GT(reads, 0);
}

namespace {

const QString kJournalSuffix = QStringLiteral(".journal");

QString journalPath()
{
    return Stats::filePath() + kJournalSuffix;
}

// The superuser reads and writes any file whatever its mode; a user's program does not. Tests run
// as root start the other process without that right (setpriv drops it), so that a file made
// read-only is read-only to it as to a user's program.
QStringList asAUsersProgram(const QString &program)
{
    if (::geteuid() != 0)
        return {program};
    return {QStringLiteral("setpriv"), QStringLiteral("--bounding-set=-dac_override,-dac_read_search"), program};
}

// Runs the recorder in another process (the next start of the program) and gives its output.
QByteArray inAnotherProcess(const QStringList &arguments)
{
    QProcess other;
    const QStringList command = asAUsersProgram(QStringLiteral(ORVELLA_STATS_RECORDER));
    other.start(command.first(), command.mid(1) + arguments);
    if (!other.waitForFinished(30'000) || other.exitCode() != 0)
        return QByteArray();
    return other.readAllStandardOutput();
}

// What another process reads from the file and its journal.
json readInAnotherProcess()
{
    const QByteArray out = inAnotherProcess({QStringLiteral("read")});
    return json::parse(out.constBegin(), out.constEnd(), nullptr, false);
}

// A stats.json of `entries` dictations in the layout this program writes (about 500 bytes each),
// so that a few recordings stay far below the journal's share of the file.
QByteArray longHistory(int entries)
{
    json doc = {{"total_words", 3 * entries}, {"total_sessions", entries}, {"total_duration_secs", 2.0 * entries},
                {"daily", {{"2025-02-01", {{"words", 3 * entries}, {"sessions", entries}, {"duration", 2.0 * entries}}}}},
                {"history", json::array()}};
    for (int i = 0; i < entries; ++i) {
        const std::string text = "earlier dictation number " + std::to_string(i)
            + " about the quarterly numbers for the finance team, with a copy to Maria";
        doc["history"].push_back({{"entry_id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString()},
                                  {"ts", "2025-02-01T09:00:00Z"}, {"words", 3}, {"wpm", 90.0}, {"duration", 2.0},
                                  {"text_preview", text.substr(0, 80)}, {"full_text", text}, {"synced", true}});
    }
    return QByteArray::fromStdString(doc.dump(4));
}

class StatsJournalTest : public ::testing::Test
{
protected:
    static constexpr int kEarlier = 2'000;

    void SetUp() override
    {
        Config::shared().setHistoryEnabled(true);
        Config::shared().saveInBackground();
        Config::shared().flush();
        const QString folder = QFileInfo(Stats::filePath()).absolutePath();
        for (const QString &name : QDir(folder).entryList({QStringLiteral("stats.json*")}, QDir::Files | QDir::Hidden))
            QFile::remove(folder + u'/' + name);
        TestEnvironment::writeFile(Stats::filePath(), longHistory(kEarlier));
        // Written whole once, in the store's own layout (history first).
        Stats::record(QStringLiteral("written whole"), 1.0);
        Stats::foldJournal();
        ASSERT_FALSE(QFile::exists(journalPath()));
        seeded = TestEnvironment::readFile(Stats::filePath());
    }

    static void record(int count, const QString &tag)
    {
        for (int i = 0; i < count; ++i)
            Stats::record(QStringLiteral("%1 %2").arg(tag).arg(i), 2.0);
    }

    QByteArray seeded;
};

// A recording appends one short line to the journal and leaves the file as it is; another
// process reads the file and the journal together; a fold writes the same document the
// recordings would have written whole.
TEST_F(StatsJournalTest, RecordingsAppendToTheJournalAndFoldIntoTheFile)
{
    record(20, QStringLiteral("new"));
    EXPECT_EQ(TestEnvironment::readFile(Stats::filePath()), seeded);
    ASSERT_TRUE(QFile::exists(journalPath()));
    EXPECT_LT(QFileInfo(journalPath()).size(), 20 * 1024);
    EXPECT_EQ(QFileInfo(journalPath()).permissions() & 0x0077, 0); // others and group: nothing

    std::vector<QString> ids;
    for (const json &entry : Stats::unsyncedEntries())
        ids.push_back(QString::fromStdString(entry["entry_id"].get<std::string>()));
    ASSERT_EQ(ids.size(), 21u);
    Stats::markSynced({ids[1], ids[5]});
    EXPECT_EQ(TestEnvironment::readFile(Stats::filePath()), seeded);

    const json read = readInAnotherProcess();
    EXPECT_EQ(read["sessions"], kEarlier + 21);
    EXPECT_EQ(read["history"], kEarlier + 21);
    EXPECT_EQ(read["unsynced"], 19);
    EXPECT_EQ(read["newest"], "new 19");

    Stats::foldJournal();
    EXPECT_FALSE(QFile::exists(journalPath()));
    const QByteArray folded = TestEnvironment::readFile(Stats::filePath());
    const json doc = json::parse(folded.constBegin(), folded.constEnd());
    EXPECT_EQ(doc["total_sessions"], kEarlier + 21);
    EXPECT_EQ(doc["total_words"], 3 * kEarlier + 2 + 40);
    ASSERT_EQ(doc["history"].size(), size_t(kEarlier + 21));
    // The entries already in the file are kept byte for byte; the new ones follow in order.
    const qsizetype historyEnd = seeded.indexOf("\n    ]");
    ASSERT_GT(historyEnd, 0);
    EXPECT_TRUE(folded.startsWith(seeded.left(historyEnd)));
    for (int i = 0; i < 20; ++i) {
        const json &entry = doc["history"][size_t(kEarlier + 1 + i)];
        EXPECT_EQ(entry["full_text"], QStringLiteral("new %1").arg(i).toStdString());
        EXPECT_EQ(entry["synced"], i == 0 || i == 4) << i;
        EXPECT_EQ(entry["duration"], 2.0);
    }
    EXPECT_EQ(doc["history"][size_t(kEarlier)]["synced"], false); // "written whole"
}

// What a crash, a power cut or another program can leave of the journal, and what the next
// start reads from it.
TEST_F(StatsJournalTest, TheNextStartReadsWhatACrashLeft)
{
    struct Case {
        const char *name;
        std::function<void()> damage;
        int sessions;                  // recordings of the three that count
        bool journalKeptAside;         // a copy for the user, once the journal is folded or replaced
    };
    const auto linked = [](const QString &from, const QString &to) {
        return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    const QString keptFile = Stats::filePath() + QStringLiteral(".before-fold");
    const QString keptJournal = journalPath() + QStringLiteral(".before-fold");
    const Case cases[] = {
        {"the last line torn by a crash", [] { QFile(journalPath()).resize(QFileInfo(journalPath()).size() - 5); }, 2, false},
        {"zeros after the last line (a power cut)",
         [] {
             QFile file(journalPath());
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write(QByteArray(300, '\0'));
         },
         3, false},
        {"a damaged line in the middle",
         [] {
             QByteArray bytes = TestEnvironment::readFile(journalPath());
             const qsizetype second = bytes.indexOf('\n', bytes.indexOf('\n') + 1) + 1; // the header, then line 1
             bytes[second + 20] = bytes[second + 20] == 'x' ? 'y' : 'x';
             TestEnvironment::writeFile(journalPath(), bytes);
         },
         2, true},
        {"a fold cut short after the new file took its place",
         [&] {
             ASSERT_TRUE(linked(journalPath(), keptJournal));
             Stats::foldJournal();
             ASSERT_TRUE(QFile::rename(keptJournal, journalPath()));
         },
         3, false},
        {"a fold cut short before the new file took its place",
         [&] {
             ASSERT_TRUE(linked(journalPath(), keptJournal));
             ASSERT_TRUE(linked(Stats::filePath(), keptFile));
             Stats::foldJournal();
             ASSERT_TRUE(::rename(QFile::encodeName(keptFile).constData(), QFile::encodeName(Stats::filePath()).constData()) == 0);
             ASSERT_TRUE(QFile::rename(keptJournal, journalPath()));
         },
         3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        record(3, QStringLiteral("before the crash"));
        c.damage();
        if (HasFatalFailure())
            return;
        json read = readInAnotherProcess();
        EXPECT_EQ(read["sessions"], kEarlier + 1 + c.sessions);
        EXPECT_EQ(read["history"], kEarlier + 1 + c.sessions);

        // The next start records on: nothing read twice, nothing torn left in the way.
        inAnotherProcess({QStringLiteral("after"), QStringLiteral("2")});
        read = readInAnotherProcess();
        EXPECT_EQ(read["sessions"], kEarlier + 3 + c.sessions);
        EXPECT_EQ(read["newest"], "after 1");
        inAnotherProcess({QStringLiteral("fold")});
        EXPECT_FALSE(QFile::exists(journalPath()));
        const QByteArray folded = TestEnvironment::readFile(Stats::filePath());
        const json doc = json::parse(folded.constBegin(), folded.constEnd(), nullptr, false);
        EXPECT_EQ(doc["total_sessions"], kEarlier + 3 + c.sessions);
        EXPECT_EQ(QFile::exists(journalPath() + QStringLiteral(".bad")), c.journalKeptAside);
    }
}

// A line of the journal as the store writes one: its CRC-32 in eight hex digits, a space, the
// object and a line feed.
QByteArray checkedLine(const json &record)
{
    const QByteArray body = QByteArray::fromStdString(record.dump());
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : body) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return QByteArray::number(crc ^ 0xFFFFFFFFu, 16).rightJustified(8, '0') + ' ' + body + '\n';
}

// A line whose check holds but whose figures no recording has (a count below zero, a duration of
// ages) is not taken, here or in another process: it counts as a damaged line, and the journal as
// it is is kept aside for the user as soon as it is read.
TEST_F(StatsJournalTest, FiguresNoRecordingHasAreNotTaken)
{
    const json entry = {{"ts", "2025-02-01T09:00:00Z"}, {"words", -7}, {"duration", 2.0}, {"text_preview", "x"}};
    const struct {
        const char *name;
        json record;
    } cases[] = {
        {"words below zero", {{"words", -4611686018427387904LL}, {"duration", 2.0}, {"day", "2025-02-01"}}},
        {"a duration of ages", {{"words", 3}, {"duration", 1e300}, {"day", "2025-02-01"}}},
        {"a duration below zero", {{"words", 3}, {"duration", -5.0}, {"day", "2025-02-01"}}},
        {"an entry's words below zero",
         {{"words", 3}, {"duration", 2.0}, {"day", "2025-02-01"}, {"entry", entry}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        record(2, QStringLiteral("before"));
        const Stats::Summary before = Stats::summary();
        SetAsideRecorder told;
        QFile journal(journalPath());
        ASSERT_TRUE(journal.open(QIODevice::Append));
        journal.write(checkedLine({{"record", c.record}}));
        journal.close();

        EXPECT_EQ(Stats::summary().totalSessions, before.totalSessions);
        EXPECT_EQ(Stats::summary().totalWords, before.totalWords);
        ASSERT_EQ(told.notices.size(), 1u) << "the journal kept aside when read";
        EXPECT_EQ(told.notices[0].path, journalPath());
        const json read = readInAnotherProcess();
        EXPECT_EQ(read["sessions"], before.totalSessions);
        EXPECT_EQ(read["words"], before.totalWords);

        // Recording goes on; the fold keeps the one copy.
        record(1, QStringLiteral("after"));
        Stats::foldJournal();
        EXPECT_EQ(Stats::summary().totalSessions, before.totalSessions + 1);
        EXPECT_TRUE(QFile::exists(journalPath() + QStringLiteral(".bad")));
        EXPECT_FALSE(QFile::exists(journalPath() + QStringLiteral(".bad.1")));
        EXPECT_EQ(told.notices.size(), 1u);
    }
}

// What keeps a dictation out of the journal never keeps it out of the statistics: a folder or
// a file that cannot be opened in the journal's place is set aside (and told), a journal that is
// read-only makes the recording write the file whole. Nothing is dropped, here or as another
// process reads it.
TEST_F(StatsJournalTest, AJournalThatCannotTakeALineNeverCostsADictation)
{
    const QByteArray path = QFile::encodeName(journalPath());
    const struct {
        const char *name;
        std::function<void()> obstacle;
        int journalSessions;   // of the three recorded before, those still counted
        bool setAside;         // kept aside for the user
    } cases[] = {
        {"a folder in its place", [&] {
             ASSERT_EQ(::unlink(path.constData()), 0);
             ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
         }, 0, true},
        {"read-only", [&] { ASSERT_EQ(::chmod(path.constData(), 0400), 0); }, 3, false},
        {"no right to read it", [&] { ASSERT_EQ(::chmod(path.constData(), 0), 0); }, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ::rmdir((path + ".bad").constData());
        SetUp();
        record(3, QStringLiteral("before"));
        c.obstacle();
        if (HasFatalFailure())
            return;
        // The next start records (a user's program: a read-only file is read-only to it), and
        // this one reads what it wrote.
        inAnotherProcess({QStringLiteral("after"), QStringLiteral("2")});
        const qint64 expected = kEarlier + 1 + c.journalSessions + 2;
        SetAsideRecorder told;
        EXPECT_EQ(Stats::summary().totalSessions, expected);
        EXPECT_EQ(Stats::history().front().fullText, u"after 1"_s);
        const json read = readInAnotherProcess();
        EXPECT_EQ(read["sessions"], expected);
        EXPECT_EQ(read["newest"], "after 1");
        // What the other process set aside is there for the user (that process told it).
        EXPECT_EQ(QFileInfo::exists(journalPath() + u".bad"_s), c.setAside);
        struct stat journal {};
        if (::stat(path.constData(), &journal) == 0) {
            EXPECT_TRUE(S_ISREG(journal.st_mode) && (journal.st_mode & 0600) == 0600) << "a journal of our own";
        }
        EXPECT_TRUE(told.notices.empty()) << "nothing more to tell";
        // The next start folds what is there.
        inAnotherProcess({QStringLiteral("fold")});
        EXPECT_EQ(readInAnotherProcess()["sessions"], expected);
        ::chmod((path + ".bad").constData(), 0600);
    }
    ::rmdir((path + ".bad").constData());
}

// A journal written on a file that another program has since replaced (a backup put back, an
// older version of the program) cannot be told apart from what the new file holds: the new
// file is read as it is, and the journal is set aside for the user at the next change.
TEST_F(StatsJournalTest, AJournalOfAReplacedFileIsSetAside)
{
    SetAsideRecorder setAside;
    record(3, QStringLiteral("on the old file"));
    TestEnvironment::writeFile(Stats::filePath(), longHistory(10));
    EXPECT_EQ(Stats::summary().totalSessions, 10);
    Stats::record(QStringLiteral("on the new file"), 2.0);
    EXPECT_EQ(Stats::summary().totalSessions, 11);
    EXPECT_EQ(readInAnotherProcess()["sessions"], 11);
    ASSERT_EQ(setAside.notices.size(), 1u);
    EXPECT_EQ(setAside.notices[0].path, journalPath());
    EXPECT_EQ(setAside.notices[0].cause, SetAsideFiles::Cause::ContinuesAnotherVersion) << "told as what it is";
    EXPECT_TRUE(QFile::exists(journalPath() + QStringLiteral(".bad")));
}

// `path` copied over itself as a backup put back or a new computer has it: a new inode, with the
// times of the original (cp -a) or the time of the copy.
void copyInPlace(const QString &path, bool keepTimes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat original {};
    ASSERT_EQ(::stat(name.constData(), &original), 0);
    const QByteArray bytes = TestEnvironment::readFile(path);
    const QByteArray copy = name + ".copy";
    TestEnvironment::writeFile(QFile::decodeName(copy), bytes);
    if (keepTimes) {
        const struct timespec times[2] = {original.st_atim, original.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, copy.constData(), times, 0), 0);
    }
    ASSERT_EQ(::rename(copy.constData(), name.constData()), 0);
    struct stat copied {};
    ASSERT_EQ(::stat(name.constData(), &copied), 0);
    ASSERT_NE(copied.st_ino, original.st_ino);
}

// A copied data folder keeps every dictation of its journal, here and in another process, and
// nothing is set aside or told; recording goes on into the copy.
TEST_F(StatsJournalTest, ACopiedDataFolderKeepsItsJournal)
{
    for (const bool keepTimes : {true, false}) {
        SCOPED_TRACE(keepTimes ? "cp -a" : "a copy with new times");
        SetUp();
        record(3, u"before the copy"_s);
        ASSERT_TRUE(QFile::exists(journalPath()));
        copyInPlace(Stats::filePath(), keepTimes);
        copyInPlace(journalPath(), keepTimes);
        if (HasFatalFailure())
            return;
        SetAsideRecorder told;
        EXPECT_EQ(readInAnotherProcess()["sessions"], kEarlier + 4);
        EXPECT_EQ(Stats::summary().totalSessions, kEarlier + 4);
        EXPECT_EQ(Stats::history().front().fullText, u"before the copy 2"_s);
        record(1, u"after the copy"_s);
        const json read = readInAnotherProcess();
        EXPECT_EQ(read["sessions"], kEarlier + 5);
        EXPECT_EQ(read["newest"], "after the copy 0");
        EXPECT_TRUE(told.notices.empty());
        EXPECT_FALSE(QFile::exists(journalPath() + u".bad"_s));
    }
}

// What identifies a version of a file on disk: a whole write makes a new inode and time.
struct Version {
    ino_t inode = 0;
    off_t size = 0;
    struct timespec mtime = {};
    bool operator==(const Version &other) const
    {
        return inode == other.inode && size == other.size && mtime.tv_sec == other.mtime.tv_sec
            && mtime.tv_nsec == other.mtime.tv_nsec;
    }
};

Version versionOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << qPrintable(path);
    return {st.st_ino, st.st_size, st.st_mtim};
}

// A file without a generation (an earlier version's) takes a dictation into a journal like any
// other: the whole write that gives it a generation is made apart, and a dictation recorded
// while that write runs neither waits for it nor is lost (the write gives up and is made again).
TEST_F(StatsJournalTest, AFileWithoutAGenerationGetsOneOffTheDictationsWay)
{
    TestEnvironment::writeFile(Stats::filePath(), longHistory(kEarlier));
    const Version before = versionOf(Stats::filePath());
    record(1, u"first"_s);
    EXPECT_EQ(versionOf(Stats::filePath()), before) << "the dictation wrote the file whole";
    ASSERT_TRUE(QFile::exists(journalPath()));
    EXPECT_EQ(readInAnotherProcess()["sessions"], kEarlier + 1);

    int writes = 0;
    bool recordedMeanwhile = false;
    std::promise<void> recorded;
    std::thread dictation;
    ASSERT_TRUE(Stats::giveGeneration([&] {
        if (++writes > 1)
            return;
        dictation = std::thread([&] {
            Stats::record(u"during the write"_s, 2.0);
            recorded.set_value();
        });
        // Bounded only against the fault: a store that holds its lock while it writes.
        recordedMeanwhile = recorded.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    }));
    if (dictation.joinable())
        dictation.join();
    EXPECT_TRUE(recordedMeanwhile) << "the dictation waited for the whole write";
    EXPECT_EQ(writes, 2) << "the write that a dictation overtook is made again";

    const QByteArray bytes = TestEnvironment::readFile(Stats::filePath());
    const json doc = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    EXPECT_TRUE(doc.contains("generation"));
    EXPECT_EQ(doc["total_sessions"], kEarlier + 2);
    EXPECT_FALSE(QFile::exists(journalPath()));
    const json read = readInAnotherProcess();
    EXPECT_EQ(read["sessions"], kEarlier + 2);
    EXPECT_EQ(read["newest"], "during the write");
    EXPECT_TRUE(Stats::giveGeneration());
    EXPECT_EQ(TestEnvironment::readFile(Stats::filePath()), bytes) << "a file with a generation is left as it is";
}

// A quit folds the journal only once it has reached its share of the file, as a dictation
// would: a few dictations leave the file as it is, however long it is.
TEST_F(StatsJournalTest, AQuitFoldsOnlyAJournalPastItsShare)
{
    record(3, u"before the quit"_s);
    const Version before = versionOf(Stats::filePath());
    const QByteArray journal = TestEnvironment::readFile(journalPath());
    Stats::foldJournalWhenDue();
    EXPECT_EQ(versionOf(Stats::filePath()), before);
    EXPECT_EQ(TestEnvironment::readFile(journalPath()), journal);

    // A journal an eighth of the file's size (another program's, which folds later than ours).
    const QList<QByteArray> lines = journal.split('\n');
    QByteArray long_ = lines[0] + '\n';
    const int copies = int(seeded.size() / 8 / lines[1].size()) + 1;
    for (int i = 0; i < copies; ++i)
        long_ += lines[1] + '\n';
    TestEnvironment::writeFile(journalPath(), long_);
    Stats::foldJournalWhenDue();
    EXPECT_FALSE(QFile::exists(journalPath()));
    EXPECT_EQ(readInAnotherProcess()["sessions"], kEarlier + 1 + copies);
}

// A journal written before files had a generation names its file by inode, size and time: it
// is still taken over that file, and over a copy that kept the file's times.
TEST_F(StatsJournalTest, AJournalNamingItsFileTheEarlierWayIsStillTaken)
{
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "over a copy (cp -a)" : "over its file");
        SetUp();
        TestEnvironment::writeFile(Stats::filePath(), longHistory(10));
        struct stat file {};
        ASSERT_EQ(::stat(QFile::encodeName(Stats::filePath()).constData(), &file), 0);
        const json base = {{"inode", std::uint64_t(file.st_ino)}, {"size", std::int64_t(file.st_size)},
                           {"mtime_ns", std::int64_t(file.st_mtim.tv_sec) * 1'000'000'000 + file.st_mtim.tv_nsec}};
        QByteArray journal = checkedLine({{"stats_journal", 1}, {"base", base}});
        for (int i = 0; i < 2; ++i) {
            const json entry = {{"entry_id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString()},
                                {"ts", "2025-02-02T09:00:0" + std::to_string(i) + "Z"}, {"words", 2}, {"wpm", 60.0},
                                {"duration", 2.0}, {"text_preview", "earlier way " + std::to_string(i)},
                                {"full_text", "earlier way " + std::to_string(i)}, {"synced", false}};
            journal += checkedLine({{"record", {{"words", 2}, {"duration", 2.0}, {"day", "2025-02-02"}, {"entry", entry}}}});
        }
        TestEnvironment::writeFile(journalPath(), journal);
        if (copied) {
            copyInPlace(Stats::filePath(), true);
            copyInPlace(journalPath(), true);
            if (HasFatalFailure())
                return;
        }
        SetAsideRecorder told;
        EXPECT_EQ(Stats::summary().totalSessions, 12);
        EXPECT_EQ(Stats::history().front().fullText, u"earlier way 1"_s);
        const json read = readInAnotherProcess();
        EXPECT_EQ(read["sessions"], 12);
        // Recording goes on into that journal; a fold gives the file a generation.
        record(1, u"after"_s);
        Stats::foldJournal();
        EXPECT_EQ(readInAnotherProcess()["sessions"], 13);
        EXPECT_TRUE(told.notices.empty());
    }
}

} // namespace
