// The files the shell keeps (the autostart entry and the onboarding marker) and its sign-in window.
#include "DataFolder.h"
#include "LaunchAtLogin.h"
#include "LeftRecordings.h"
#include "LogTail.h"
#include "OnboardingMarkers.h"
#include "ShellAdapters.h"
#include "Tasks.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <QFileInfo>

#include <future>
#include <memory>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What a program that ended without quitting left in its temporary folder goes where its kind
// is kept: a dictation's audio and its upload copies to failed_recordings (an older version's
// meeting chunks, named in lower case, too), a meeting's chunks to the meeting recovery, and
// the upload copies of a meeting's audio away (the audio itself is kept); anything else stays.
TEST(LeftRecordingsTest, EachLeftRecordingGoesWhereItsKindIsKept)
{
    QTemporaryDir temporary, data;
    const QString keptIn = data.filePath(u"failed_recordings"_s);
    const QString meetings = LeftRecordings::meetingChunkFolder(temporary.path());
    enum class Goes { Failed, Meeting, Removed, Stays };
    using enum Goes;
    const struct {
        QString path;
        Goes goes;
    } files[] = {
        {temporary.filePath(u"0F6A3C2E-1B4D-4E8F-9A2B-3C4D5E6F7A8B.wav"_s), Failed},
        {temporary.filePath(u"murmo_pre_7E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B.wav"_s), Failed},
        {temporary.filePath(u"3f2a1b0c-9d8e-4f7a-8b6c-5d4e3f2a1b0c.wav"_s), Failed},
        {temporary.filePath(u"voice-sample.wav"_s), Stays},
        {meetings + u"/meeting_2026-03-02_15-00-00-chunk3.wav"_s, Meeting},
        {meetings + u"/murmo_pre_5A4B3C2D-1E0F-4A9B-8C7D-6E5F4A3B2C1D.wav"_s, Removed},
        {meetings + u"/notes.txt"_s, Stays},
    };
    for (const auto &file : files)
        TestEnvironment::writeFile(file.path, "RIFF");

    const QStringList claimed = LeftRecordings::claim(temporary.path(), keptIn);
    Tasks::waitForAll();
    QStringList failed, chunks;
    for (const auto &file : files) {
        const QString name = QFileInfo(file.path).fileName();
        if (file.goes == Failed)
            failed << file.path;
        else if (file.goes == Meeting)
            chunks << file.path;
        EXPECT_EQ(QFileInfo::exists(file.path), file.goes == Stays || file.goes == Meeting) << qPrintable(name);
        EXPECT_EQ(QFileInfo::exists(keptIn + u'/' + name), file.goes == Failed) << qPrintable(name);
    }
    failed.sort();
    QStringList claimedSorted = claimed;
    claimedSorted.sort();
    EXPECT_EQ(claimedSorted, failed);
    EXPECT_EQ(LeftRecordings::takeMeetingChunks(), chunks);
    EXPECT_EQ(LeftRecordings::takeMeetingChunks(), QStringList()) << "taken once";
}

TEST(LaunchAtLoginTest, RegisterWritesAnEntryThatRunsTheProgram)
{
    const QString program = u"/usr/local/bin/orvella"_s;
    QFile::remove(LaunchAtLogin::entryPath());
    EXPECT_EQ(LaunchAtLogin::status(program), LaunchAtLogin::Status::NotRegistered);
    QString error;
    ASSERT_TRUE(LaunchAtLogin::registerItem(program, &error)) << qPrintable(error);
    EXPECT_TRUE(LaunchAtLogin::entryPath().endsWith(u"/autostart/orvella.desktop"_s));
    EXPECT_EQ(LaunchAtLogin::status(program), LaunchAtLogin::Status::Enabled);
    const QByteArray entry = TestEnvironment::readFile(LaunchAtLogin::entryPath());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    // The program knows a start at login from a start by hand by its argument.
    EXPECT_TRUE(entry.contains("Exec=\"/usr/local/bin/orvella\" --at-login\n"));
    EXPECT_TRUE(LaunchAtLogin::startedAtLogin({program, u"--at-login"_s}));
    EXPECT_FALSE(LaunchAtLogin::startedAtLogin({program}));
    EXPECT_FALSE(LaunchAtLogin::startedAtLogin({u"--at-login"_s}));
    EXPECT_TRUE(LaunchAtLogin::unregisterItem());
    EXPECT_TRUE(LaunchAtLogin::unregisterItem());
    EXPECT_EQ(LaunchAtLogin::status(program), LaunchAtLogin::Status::NotRegistered);
}

// The entry is the user's once it exists: switched off in the desktop's start-up settings it
// stays off; an entry left by a deleted or build-tree copy is pointed at the program.
TEST(LaunchAtLoginTest, StartAtLoginKeepsTheUsersChoice)
{
    const QString home = QDir::homePath();
    const QString installed = home + u"/.local/bin/orvella"_s;
    TestEnvironment::writeFile(installed, "#!/bin/sh\n");
    QFile::setPermissions(installed, QFile::permissions(installed) | QFile::ExeOwner);
    const QString buildTree = home + u"/src/orvella/build"_s;
    TestEnvironment::writeFile(buildTree + u"/CMakeCache.txt"_s, "");
    TestEnvironment::writeFile(buildTree + u"/app/orvella"_s, "#!/bin/sh\n");
    const QByteArray ours = "[Desktop Entry]\nType=Application\nExec=\"" + installed.toUtf8() + "\" --at-login\n";
    // As an older version wrote it: no argument to tell a start at login.
    const QByteArray older = "[Desktop Entry]\nType=Application\nExec=\"" + installed.toUtf8() + "\"\n";

    using LaunchAtLogin::Outcome;
    const struct {
        const char *name;
        QByteArray before; // empty: no entry
        Outcome outcome;
        bool rewritten;
    } rows[] = {
        {"missing entry is written", {}, Outcome::Written, true},
        {"GNOME switch off is kept", ours + "X-GNOME-Autostart-enabled=false\n", Outcome::Kept, false},
        {"hidden entry is kept", ours + "Hidden=true\n", Outcome::Kept, false},
        {"switched off, stale program, kept", "[Desktop Entry]\nExec=/gone/orvella\nHidden=true\n", Outcome::Kept, false},
        {"our own entry is kept", ours + "X-GNOME-Autostart-enabled=true\n", Outcome::Kept, false},
        {"an older entry of ours gets the argument, its lines kept", older + "X-GNOME-Autostart-Delay=5\n",
         Outcome::Written, true},
        {"an older entry switched off is kept", older + "Hidden=true\n", Outcome::Kept, false},
        {"a wrapper of the user's is kept", "[Desktop Entry]\nExec=/bin/sh -c orvella\n", Outcome::Kept, false},
        {"a deleted program is replaced", "[Desktop Entry]\nExec=\"/gone/orvella\"\n", Outcome::Written, true},
        {"a build tree is replaced", "[Desktop Entry]\nExec=\"" + buildTree.toUtf8() + "/app/orvella\"\n",
         Outcome::Written, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(LaunchAtLogin::entryPath());
        if (!row.before.isEmpty())
            TestEnvironment::writeFile(LaunchAtLogin::entryPath(), row.before);
        EXPECT_EQ(LaunchAtLogin::registerIfMissing(installed), row.outcome);
        const QByteArray after = TestEnvironment::readFile(LaunchAtLogin::entryPath());
        if (row.rewritten) {
            EXPECT_EQ(LaunchAtLogin::status(installed), LaunchAtLogin::Status::Enabled);
            EXPECT_EQ(after.contains("X-GNOME-Autostart-Delay=5\n"), row.before.contains("X-GNOME-Autostart-Delay=5\n"));
        } else
            EXPECT_EQ(after, row.before);
    }

    // Started from a build tree, the entry runs an installed copy, or is not written at all.
    EXPECT_TRUE(LaunchAtLogin::isInBuildTree(buildTree + u"/app/orvella"_s));
    EXPECT_FALSE(LaunchAtLogin::isInBuildTree(installed));
    EXPECT_EQ(LaunchAtLogin::entryProgram(buildTree + u"/app/orvella"_s, {home + u"/nothing"_s, installed}), installed);
    EXPECT_EQ(LaunchAtLogin::entryProgram(installed, {}), installed);
    EXPECT_EQ(LaunchAtLogin::entryProgram(buildTree + u"/app/orvella"_s, {buildTree + u"/app/orvella"_s}), QString());
    QFile::remove(LaunchAtLogin::entryPath());
    EXPECT_EQ(LaunchAtLogin::registerIfMissing({}), Outcome::NotInstalled);
    EXPECT_FALSE(QFile::exists(LaunchAtLogin::entryPath()));
}

// A FIFO in the entry's place (nobody writes to it, so a blocking open would wait for good) is
// read without waiting, reported and left as it is.
TEST(LaunchAtLoginTest, AFifoInTheEntrysPlaceIsNeitherWaitedOnNorReplaced)
{
    const QString path = LaunchAtLogin::entryPath();
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const QString installed = u"/usr/local/bin/orvella"_s;
    auto outcome = std::async(std::launch::async, [installed] {
        QString error;
        return std::tuple(LaunchAtLogin::status(installed), LaunchAtLogin::registerIfMissing(installed, &error), error);
    });
    if (outcome.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // A writer that opens and closes the FIFO lets a blocked reader go, as often as it waits.
        while (outcome.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            ::close(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK));
        QFile::remove(path);
        FAIL() << "the entry was opened blocking";
    }
    const auto [status, registered, error] = outcome.get();
    EXPECT_EQ(status, LaunchAtLogin::Status::Unreadable);
    EXPECT_EQ(registered, LaunchAtLogin::Outcome::Failed);
    EXPECT_TRUE(error.contains(u"not a regular file"_s)) << qPrintable(error);
    struct stat kept {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &kept), 0);
    EXPECT_TRUE(S_ISFIFO(kept.st_mode));
    QFile::remove(path);
}

TEST(LaunchAtLoginTest, ExecQuotesReservedCharacters)
{
    const std::pair<QString, QString> rows[] = {
        {u"/usr/bin/orvella"_s, u"\"/usr/bin/orvella\""_s},
        {u"/home/a b/orvella"_s, u"\"/home/a b/orvella\""_s},
        {u"/opt/$x/`y`/\"z\""_s, u"\"/opt/\\\\$x/\\\\`y\\\\`/\\\\\"z\\\\\"\""_s},
        {u"/opt/100%/orvella"_s, u"\"/opt/100%%/orvella\""_s},
        {u"/opt/back\\slash"_s, u"\"/opt/back\\\\\\\\slash\""_s},
    };
    for (const auto &[program, exec] : rows)
        EXPECT_EQ(LaunchAtLogin::execLine(program), exec + u" --at-login"_s) << qPrintable(program);
}

TEST(OnboardingMarkersTest, ExistingInstallationsCountAsOnboardedAndAnInterruptedRunDoesNot)
{
    const struct { const char *name; QStringList files; bool needs; bool onboarded; bool started; } rows[] = {
        {"new installation", {}, true, false, true},
        {"settings only", {u"config.json"_s}, false, true, false},
        {"statistics only", {u"stats.json"_s}, false, true, false},
        {"voice profile only", {u"voice_profile.json"_s}, false, true, false},
        {"another file", {u"snippets.json"_s}, true, false, true},
        {"onboarded", {u".onboarded"_s}, false, true, false},
        // A run that was left: whatever it wrote, the next launch asks again.
        {"started", {u".onboarding_started"_s}, true, false, true},
        {"started, then settings and voice profile",
         {u".onboarding_started"_s, u"config.json"_s, u"voice_profile.json"_s}, true, false, true},
        {"started, then a Google sign-in", {u".onboarding_started"_s, u".onboarded"_s}, true, true, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QDir(DataFolder::configDir()).removeRecursively();
        for (const QString &file : row.files)
            TestEnvironment::writeFile(DataFolder::filePath(file), file.startsWith(u'.') ? "1" : "{}");
        EXPECT_EQ(needsOnboarding(), row.needs);
        EXPECT_EQ(QFile::exists(onboardedFlagPath()), row.onboarded);
        EXPECT_EQ(QFile::exists(onboardingStartedPath()), row.started);
        for (const QString &path : {onboardedFlagPath(), onboardingStartedPath()}) {
            if (QFile::exists(path))
                EXPECT_EQ(TestEnvironment::readFile(path), "1");
        }
    }

    // A new installation: started, then the run reaches its end.
    QDir(DataFolder::configDir()).removeRecursively();
    EXPECT_TRUE(needsOnboarding());
    TestEnvironment::writeFile(DataFolder::filePath(u"config.json"_s), "{}");
    EXPECT_TRUE(needsOnboarding()); // quit halfway: asked again
    writeOnboardedFlag();
    finishOnboardingRun();
    EXPECT_FALSE(needsOnboarding());
}

TEST(OnboardingMarkersTest, TheOnboardedFlagIsWrittenAndLoggedOnce)
{
    QDir(DataFolder::configDir()).removeRecursively();
    LogTail log;
    writeOnboardedFlag();
    writeOnboardedFlag();
    EXPECT_EQ(TestEnvironment::readFile(onboardedFlagPath()), "1");
    EXPECT_EQ(log.count(u"[Murmo] "_s), 1);
    EXPECT_EQ(log.count(u"[Murmo] Onboarding flag written at "_s + onboardedFlagPath()), 1);
}


// The program's sign-in window is the accounts module's window: its QML loads from the
// statically linked module and closing it finishes once without a login.
TEST(ShellSignInWindowTest, ShowsTheAccountsWindowAndFinishesOnceOnClose)
{
    std::unique_ptr<ShellSignInWindow> window = ShellAdapters::makeSignInWindow();
    int logins = 0;
    std::vector<bool> finishes;
    window->show([&](const QString &, const QString &) { ++logins; },
                 [&](bool success) { finishes.push_back(success); });

    QQuickView *view = nullptr;
    for (QWindow *candidate : QGuiApplication::topLevelWindows())
        if (auto *quick = qobject_cast<QQuickView *>(candidate); quick && quick->isVisible())
            view = quick;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->status(), QQuickView::Ready) << qPrintable(view->errors().value(0).toString());
    ASSERT_NE(view->rootObject(), nullptr);

    view->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(finishes, (std::vector<bool>{false}));
    EXPECT_EQ(logins, 0);
}

} // namespace
