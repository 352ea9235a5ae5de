// What the data folder keeps is private and never lost: modes, numbered backups, whole writes.
#include "AtomicFile.h"
#include "CappedJson.h"
#include "Config.h"
#include "DataFolder.h"
#include "SetAsideRecorder.h"
#include "Tasks.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

int modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

TEST(PrivateFilesTest, TheDataFolderAndItsFilesAreCreatedPrivate)
{
    QDir(DataFolder::configDir()).removeRecursively();
    const QString path = DataFolder::filePath(u"config.json"_s);
    Config config(path);
    EXPECT_EQ(modeOf(DataFolder::configDir()), 0700);
    EXPECT_EQ(modeOf(path), 0600);

    // A rewrite keeps it private even when someone loosened the old file.
    ::chmod(QFile::encodeName(path).constData(), 0644);
    config.saveInBackground();
    config.flush();
    EXPECT_EQ(modeOf(path), 0600);
}

TEST(PrivateFilesTest, LooseModesAreTightenedAtStart)
{
    QDir(DataFolder::configDir()).removeRecursively();
    const struct {
        QString path;
        int before;
        int after;
    } entries[] = {
        {DataFolder::configDir(), 0755, 0700},
        {DataFolder::filePath(u"meetings"_s), 0775, 0700},
        {DataFolder::filePath(u"stats.json"_s), 0644, 0600},
        {DataFolder::filePath(u"meetings/notes.md"_s), 0666, 0600},
        {DataFolder::filePath(u"vocabulary.json"_s), 0400, 0400},  // never loosened
    };
    QDir().mkpath(DataFolder::filePath(u"meetings"_s));
    for (const auto &e : entries) {
        if (!QFileInfo(e.path).isDir())
            TestEnvironment::writeFile(e.path, "x");
    }
    for (const auto &e : entries)
        ::chmod(QFile::encodeName(e.path).constData(), mode_t(e.before));

    DataFolder::tightenPermissions();
    for (const auto &e : entries)
        EXPECT_EQ(modeOf(e.path), e.after) << e.path.toStdString();
}

TEST(PrivateFilesTest, EveryBackupOfACorruptFileIsKept)
{
    SetAsideRecorder told;
    QDir(DataFolder::configDir()).removeRecursively();
    const QString path = DataFolder::filePath(u"config.json"_s);
    const QByteArray corrupt[] = {"{broken one", "[\"second\"]", "third, not json"};
    for (const QByteArray &bytes : corrupt) {
        TestEnvironment::writeFile(path, bytes);
        Config config(path);  // moves the file aside and writes the defaults
    }
    EXPECT_EQ(TestEnvironment::readFile(path + u".bad"_s), corrupt[0]);
    EXPECT_EQ(TestEnvironment::readFile(path + u".bad.1"_s), corrupt[1]);
    EXPECT_EQ(TestEnvironment::readFile(path + u".bad.2"_s), corrupt[2]);
    EXPECT_TRUE(QFile::exists(path));

    // A gap left by a backup the user deleted is filled before going on.
    QFile::remove(path + u".bad"_s);
    TestEnvironment::writeFile(path, "fourth");
    EXPECT_EQ(AtomicFile::moveAside(path, u"test"_s), path + u".bad"_s);
    EXPECT_EQ(TestEnvironment::readFile(path + u".bad"_s), QByteArray("fourth"));

    // The user is told of each, once, with the name that keeps it.
    QStringList kept;
    for (const SetAsideFiles::Notice &notice : told.notices) {
        EXPECT_EQ(notice.path, path);
        EXPECT_EQ(notice.stillUsed, SetAsideFiles::StillUsed::Nothing);
        kept << notice.keptAt;
    }
    EXPECT_EQ(kept, (QStringList{path + u".bad"_s, path + u".bad.1"_s, path + u".bad.2"_s, path + u".bad"_s}));
}

TEST(PrivateFilesTest, AKeptCopyLeavesTheFileInPlaceAndSurvivesTheRewrite)
{
    SetAsideRecorder told;
    const QString folder = TestEnvironment::home() + u"/kept"_s;
    QDir(folder).removeRecursively();
    const QString path = folder + u"/store.json"_s;
    TestEnvironment::writeFile(path, "as the user left it");
    TestEnvironment::writeFile(path + u".bad"_s, "an older backup");

    EXPECT_EQ(AtomicFile::keepCopy(path, u"test"_s), path + u".bad.1"_s);
    EXPECT_EQ(TestEnvironment::readFile(path), QByteArray("as the user left it"));
    ASSERT_TRUE(AtomicFile::write(path, "rewritten"));
    EXPECT_EQ(TestEnvironment::readFile(path + u".bad.1"_s), QByteArray("as the user left it"));
    EXPECT_EQ(TestEnvironment::readFile(path + u".bad"_s), QByteArray("an older backup"));
    ASSERT_EQ(told.notices.size(), 1u);
    EXPECT_EQ(told.notices[0].keptAt, path + u".bad.1"_s);
    EXPECT_EQ(told.notices[0].stillUsed, SetAsideFiles::StillUsed::TheReadableRest);

    // Nothing to keep: nothing reported.
    EXPECT_TRUE(AtomicFile::keepCopy(folder + u"/missing.json"_s, u"test"_s).isEmpty());
    EXPECT_EQ(told.notices.size(), 1u);
}

// The program is not running yet when the first stores load: their notices wait for the one
// listener, and reach it on the main thread whichever thread set the file aside.
TEST(PrivateFilesTest, NoticesWaitForTheListenerAndArriveOnTheMainThread)
{
    { SetAsideRecorder drain; }
    const auto notice = [](const char *name) {
        return SetAsideFiles::Notice{.path = QString::fromLatin1(name), .keptAt = QString::fromLatin1(name) + u".bad"_s,
                                     .stillUsed = SetAsideFiles::StillUsed::Nothing};
    };
    SetAsideFiles::report(notice("first"));
    std::thread([&] { SetAsideFiles::report(notice("second")); }).join();

    QStringList heard;
    bool offMain = false;
    SetAsideFiles::setListener([&](const SetAsideFiles::Notice &n) {
        heard << n.path;
        offMain = offMain || !Tasks::isMainThread();
    });
    EXPECT_EQ(heard, (QStringList{u"first"_s, u"second"_s}));

    std::thread([&] { SetAsideFiles::report(notice("third")); }).join();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return heard.size() == 3; }));
    EXPECT_EQ(heard.last(), u"third"_s);
    EXPECT_FALSE(offMain);

    // Without a listener they wait again; a new listener hears each once.
    SetAsideFiles::setListener({});
    SetAsideFiles::report(notice("fourth"));
    QStringList later;
    SetAsideFiles::setListener([&](const SetAsideFiles::Notice &n) { later << n.path; });
    SetAsideFiles::setListener([&](const SetAsideFiles::Notice &n) { later << n.path; });
    EXPECT_EQ(later, QStringList{u"fourth"_s});
    EXPECT_EQ(heard.size(), 3);
    SetAsideFiles::setListener({});
}

// A store's file is read only when it is a regular file, and never waited on: a FIFO in its
// place (nobody writing to it) would otherwise hold the program at start.
TEST(PrivateFilesTest, StoresReadOnlyRegularFilesAndNeverWait)
{
    const QString folder = TestEnvironment::home() + u"/reading"_s;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const auto at = [&](const char *name) { return folder + u'/' + QString::fromLatin1(name); };
    TestEnvironment::writeFile(at("file"), "0123456789");
    TestEnvironment::writeFile(at("empty"), "");
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0600), 0);
    QDir().mkpath(at("folder"));
    ASSERT_EQ(::symlink(QFile::encodeName(at("file")).constData(), QFile::encodeName(at("link")).constData()), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(at("device")).constData()), 0);

    const struct {
        const char *name;
        qsizetype maxBytes;
        std::optional<QByteArray> bytes;
        bool missing;
        QString problem;
    } cases[] = {
        {"file", 10, QByteArray("0123456789"), false, {}},
        {"file", 9, std::nullopt, false, u"larger than 9 bytes"_s},
        {"empty", 10, QByteArray(), false, {}},
        {"link", 10, QByteArray("0123456789"), false, {}},
        {"fifo", 10, std::nullopt, false, u"not a regular file"_s},
        {"folder", 10, std::nullopt, false, u"not a regular file"_s},
        {"device", 10, std::nullopt, false, u"not a regular file"_s},
        {"missing", 10, std::nullopt, true, {}},
    };
    for (const auto &c : cases) {
        bool missing = false;
        QString problem;
        const auto bytes = CappedJson::readBytes(at(c.name), c.maxBytes, &missing, &problem);
        EXPECT_EQ(bytes, c.bytes) << c.name;
        EXPECT_EQ(missing, c.missing) << c.name;
        if (!c.problem.isEmpty()) {
            EXPECT_EQ(problem, c.problem) << c.name;
        }
    }
}

TEST(PrivateFilesTest, FailedWritesLeaveTheOldFileAndNoLeftovers)
{
    const QString folder = TestEnvironment::home() + u"/atomic"_s;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString path = folder + u"/file.json"_s;
    ASSERT_TRUE(AtomicFile::write(path, "old"));
    // A folder where the file should be: the rename fails, the temporary file is removed.
    QDir().mkpath(folder + u"/blocked.json/inside"_s);
    EXPECT_FALSE(AtomicFile::write(folder + u"/blocked.json"_s, "new"));
    EXPECT_FALSE(AtomicFile::write(folder + u"/missing/file.json"_s, "new"));
    EXPECT_EQ(TestEnvironment::readFile(path), QByteArray("old"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"file.json"_s});
}

// A name as long as the file system allows (255 bytes of UTF-8, an export of a long title) is
// written and rewritten all the same: its temporary file beside it fits too.
TEST(PrivateFilesTest, TheLongestNameIsWritten)
{
    const QString folder = TestEnvironment::home() + u"/atomic-long"_s;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const QString &name : {QString(252, u'x') + u".md"_s, QString(126, u'\u00E9') + u".md"_s}) {
        ASSERT_EQ(name.toUtf8().size(), 255);
        const QString path = folder + u'/' + name;
        EXPECT_TRUE(AtomicFile::write(path, "first")) << qPrintable(name);
        EXPECT_TRUE(AtomicFile::write(path, "second")) << qPrintable(name);
        EXPECT_EQ(TestEnvironment::readFile(path), QByteArray("second"));
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// What a write cut short leaves beside a store (its temporary, let go as a killed writer lets
// go of it) is removed at the next start, and nothing else: not a user's file named like one,
// not a temporary a writer still holds, not a link, a folder or a second name of a file.
TEST(PrivateFilesTest, OnlyTemporariesThatWritesCutShortLeftAreRemoved)
{
    const QString folder = TestEnvironment::home() + u"/left"_s;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString path = folder + u"/stats.json"_s;
    ASSERT_TRUE(AtomicFile::write(path, "kept"));
    const auto temporary = [](const QString &beside) {
        QString name;
        const int fd = AtomicFile::openTemporary(beside, &name);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "half a file", 11), 11);
        ::close(fd);
        return name;
    };
    const QStringList left{temporary(path), temporary(folder + u'/' + QString(252, u'x') + u".md"_s)};

    QString held;
    const int writing = AtomicFile::openTemporary(path, &held);
    ASSERT_GE(writing, 0);
    const QString usersFile = folder + u"/notes.txt"_s;
    TestEnvironment::writeFile(usersFile, "the user's");
    QStringList others{folder + u"/stats.json.backup"_s, folder + u"/stats.json.Ab12Cd"_s, folder + u"/stats.json.bad"_s};
    for (const QString &other : others)
        TestEnvironment::writeFile(other, "the user's");
    // Names a temporary could have, on what no write of ours leaves.
    const QString link = temporary(path), made = temporary(path), linked = temporary(path);
    ASSERT_TRUE(QFile::remove(link) && QFile::link(usersFile, link));
    ASSERT_TRUE(QFile::remove(made) && QDir().mkdir(made));
    ASSERT_EQ(::link(QFile::encodeName(linked).constData(), QFile::encodeName(folder + u"/second-name"_s).constData()), 0);
    others << held << link << made << linked << usersFile << path;

    QStringList removed = AtomicFile::removeLeftTemporaries(folder);
    removed.sort();
    QStringList expected = left;
    expected.sort();
    EXPECT_EQ(removed.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    for (const QString &other : others)
        EXPECT_TRUE(QFileInfo::exists(other)) << qPrintable(other);
    EXPECT_EQ(TestEnvironment::readFile(path), QByteArray("kept"));

    // Its writer gone (killed: its descriptor closed), the held one is left over too.
    ::close(writing);
    EXPECT_EQ(AtomicFile::removeLeftTemporaries(folder).join(u'\n').toStdString(), held.toStdString());
}

// A store written with no page to tell a failure on (what a dictation writes): something that is
// no file in its place (a folder, a FIFO) is set aside, the user told, and the write goes
// through; a file, read-only or not, is replaced and nothing is set aside.
TEST(PrivateFilesTest, ABackgroundWriteSetsAsideWhatIsNoFileInItsPlace)
{
    const QString folder = TestEnvironment::home() + u"/obstacles"_s;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QByteArray fifo = QFile::encodeName(folder + u"/fifo.json"_s);
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    QDir().mkpath(folder + u"/folder.json/inside"_s);
    TestEnvironment::writeFile(folder + u"/readonly.json"_s, "old");
    ASSERT_TRUE(QFile::setPermissions(folder + u"/readonly.json"_s, QFileDevice::ReadOwner));
    const struct {
        const char *name;
        QString file;
        bool setAside;
    } cases[] = {{"a folder", u"folder.json"_s, true}, {"a FIFO", u"fifo.json"_s, true},
                 {"a read-only file", u"readonly.json"_s, false}, {"nothing", u"new.json"_s, false}};
    for (const auto &c : cases) {
        SetAsideRecorder told;
        const QString path = folder + u'/' + c.file;
        EXPECT_TRUE(AtomicFile::writeOverObstacle(path, "counts")) << c.name;
        EXPECT_EQ(TestEnvironment::readFile(path), QByteArray("counts")) << c.name;
        EXPECT_EQ(QFileInfo::exists(path + u".bad"_s), c.setAside) << c.name;
        EXPECT_EQ(told.notices.size(), c.setAside ? 1u : 0u) << c.name;
    }
    EXPECT_TRUE(QFileInfo::exists(folder + u"/folder.json.bad/inside"_s)) << "what the folder held is kept";
}

// A copy kept of a file is known as that file's, whichever process kept it, until the file is
// rewritten: so a damaged file read again is kept once.
TEST(PrivateFilesTest, AKeptCopyIsKnownUntilTheFileIsRewritten)
{
    const QString folder = TestEnvironment::home() + u"/known"_s;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString path = folder + u"/store.json"_s;
    TestEnvironment::writeFile(path, "damaged");
    TestEnvironment::writeFile(path + u".bad"_s, "an older backup");
    EXPECT_TRUE(AtomicFile::keptCopyOf(path).isEmpty());
    const QString kept = AtomicFile::keepCopy(path, u"test"_s);
    EXPECT_EQ(AtomicFile::keptCopyOf(path), kept);
    ASSERT_TRUE(AtomicFile::write(path, "rewritten"));
    EXPECT_TRUE(AtomicFile::keptCopyOf(path).isEmpty());
    EXPECT_TRUE(AtomicFile::keptCopyOf(folder + u"/missing.json"_s).isEmpty());
}
