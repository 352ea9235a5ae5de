// `cmake --install` into a fresh prefix: the program, the applications menu's entry and the
// icon; the installed program, started, writes a login entry that runs it (not the build tree).
#include "DataFolder.h"
#include "LaunchAtLogin.h"
#include "LogTail.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using namespace Qt::StringLiterals;

namespace {

// The result of a tool run to its end. An exit code of -1 stands for a program that did not start
// or that crashed.
struct Finished {
    int exitCode = -1;
    QString output;
};

Finished run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Errors and ordinary output arrive in one text, so a failed assertion can print whatever the
    // tool had to say.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A tool that is not installed ends up here, and the message names it.
    if (!process.waitForStarted(10'000))
        return {-1, program + u" did not start"_s};
    TestEnvironment::waitFor([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(120));
    // After a crash the exit code means nothing, so it is replaced by -1, which no check for 0
    // accepts.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

} // namespace

TEST(InstallSession, InstallsProgramMenuEntryAndIconAndTheLoginEntryRunsTheInstalledProgram)
{
    ORVELLA_REQUIRE_SESSION();
    // A fresh folder for each run, deleted at the end of the test, so files of an earlier install
    // cannot satisfy the checks.
    QTemporaryDir prefix(QDir::tempPath() + u"/orvella-prefix-XXXXXX"_s);
    ASSERT_TRUE(prefix.isValid());
    // The prefix given here takes the place of the one the build tree was configured with, so
    // nothing is written to the system's folders.
    const Finished install = run(QStringLiteral(ORVELLA_CMAKE), {u"--install"_s, QStringLiteral(ORVELLA_BUILD_DIR),
                                                              u"--prefix"_s, prefix.path()});
    ASSERT_EQ(install.exitCode, 0) << qPrintable(install.output);

    const QString program = prefix.path() + u"/bin/orvella"_s;
    const QString menuEntry = prefix.path() + u"/share/applications/orvella.desktop"_s;
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(prefix.path() + u"/share/icons/hicolor/scalable/apps/orvella.svg"_s));
    ASSERT_TRUE(QFileInfo::exists(menuEntry));
    const Finished validate = run(u"desktop-file-validate"_s, {menuEntry});
    EXPECT_EQ(validate.exitCode, 0) << "desktop-file-validate (desktop-file-utils): " << qPrintable(validate.output);
    // The validator can print hints and warnings and still exit with 0, so its silence is checked
    // as well.
    EXPECT_EQ(validate.output, QString());
    const QByteArray entry = TestEnvironment::readFile(menuEntry);
    // The menu's entry is a start by hand: no login argument.
    EXPECT_TRUE(entry.contains("\nExec=" + LaunchAtLogin::quotedProgram(program).toUtf8() + "\n")) << entry.constData();
    // A bare name without path or suffix is looked up in the icon theme, where the SVG checked
    // above was installed.
    EXPECT_TRUE(entry.contains("\nIcon=orvella\n"));

    // The installed program, started for a set-up user, registers itself at login.
    for (const char *marker : {".onboarded", ".guest", ".renamed_to_orv_v1"})
        TestEnvironment::writeFile(DataFolder::filePath(QString::fromLatin1(marker)), "1");
    // An entry left by an earlier test could already count as enabled; without it, the entry has
    // to come from this start.
    QFile::remove(LaunchAtLogin::entryPath());
    // Opened before the program starts, so that its "Ready" line cannot be missed.
    LogTail log;
    QProcess started;
    started.setProcessChannelMode(QProcess::ForwardedChannels);
    started.start(program, {});
    ASSERT_TRUE(started.waitForStarted());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] Ready.\n"_s); },
                                         std::chrono::seconds(20))) << qPrintable(log.text());
    // The status is asked for the installed path, so an entry that runs another copy of the
    // program does not pass.
    EXPECT_EQ(LaunchAtLogin::status(program), LaunchAtLogin::Status::Enabled)
        << TestEnvironment::readFile(LaunchAtLogin::entryPath()).constData();
    // The program is asked to quit and waited for, so it has ended before its folder is deleted.
    started.terminate();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return started.state() == QProcess::NotRunning; },
                                         std::chrono::seconds(10)));
}
