/*
 * Checks the guest marker's life on disk, from absent through written to cleared, and that the
 * private temporary folder is closed to others and comes back under the same path.
 */
#include "DataFolder.h"
#include "GuestMode.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(GuestModeTest, MarkerLifecycle)
{
    EXPECT_EQ(guestMarkerPath(), TestEnvironment::home() + u"/.murmo/.guest"_s);
    // The whole folder goes, so clearing meets a missing folder and marking has to create it.
    QDir(DataFolder::configDir()).removeRecursively();

    clearGuestMode();  // nothing there: nothing happens
    EXPECT_FALSE(QFile::exists(guestMarkerPath()));

    markGuestMode();   // creates the missing data folder too
    // Marking twice must leave the content at "1", not "11", and no second file beside the marker.
    markGuestMode();
    EXPECT_EQ(TestEnvironment::readFile(guestMarkerPath()), QByteArray("1"));
    EXPECT_EQ(QDir(DataFolder::configDir()).entryList(QDir::Files | QDir::Hidden), QStringList{u".guest"_s});

    clearGuestMode();
    EXPECT_FALSE(QFile::exists(guestMarkerPath()));
}

TEST(DataFolderTest, PrivateTempDirIsOnlyOurs)
{
    const QString dir = DataFolder::privateTempDir();
    ASSERT_FALSE(dir.isEmpty());
    EXPECT_TRUE(dir.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    EXPECT_EQ(QFile::permissions(dir) & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::ExeOther), 0);
    QDir(dir).removeRecursively();
    EXPECT_EQ(DataFolder::privateTempDir(), dir);  // made again when a cleaner removed it
    EXPECT_TRUE(QFile::exists(dir));
}
