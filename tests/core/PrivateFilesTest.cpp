// What the data folder keeps is private and never lost: modes, numbered backups, whole writes.
#include "AtomicFile.h"
#include "Config.h"
#include "DataFolder.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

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
