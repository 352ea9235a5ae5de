// Starts the real program in the test session and checks what a first run leaves behind.
#include "TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

// Runs the built binary as a child process whose home is a temporary directory, polls the log file
// for the ready line, then reads the settings the child wrote and ends it.
TEST(ProgramEntryTest, FirstRunWritesSettingsLogsAndKeepsRunningWithoutAWindow)
{
    ORVELLA_REQUIRE_SESSION();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());

    // A guest who finished onboarding: set-up runs at once (it reads the settings).
    for (const char *marker : {".onboarded", ".guest", ".renamed_to_orv_v1"})
        TestEnvironment::writeFile(home.path() + u"/.murmo/"_s + QString::fromLatin1(marker), "1");

    // Declared after home, so it is destroyed first: an early return from an ASSERT kills the
    // child before its directory is removed.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_STATE_HOME"_s, home.path() + u"/state"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // A value set in the developer's shell would otherwise be inherited by the child.
    env.remove(u"ORVELLA_BACKEND_URL"_s);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ORVELLA_BINARY), {});
    ASSERT_TRUE(program.waitForStarted(10'000));

    const QString configFile = home.path() + u"/.murmo/config.json"_s;
    const QString logFile = home.path() + u"/state/Orvella/Orvella.log"_s;
    const bool started = TestEnvironment::waitFor([&] {
        return TestEnvironment::readFile(logFile).contains("[Murmo] Ready.");
    }, std::chrono::seconds(20));
    EXPECT_TRUE(started);

    // With exceptions off, a missing or half-written file parses to a discarded value, which the
    // next line reports instead of a throw.
    const auto settings = nlohmann::json::parse(TestEnvironment::readFile(configFile).toStdString(), nullptr, false);
    ASSERT_TRUE(settings.is_object());
    // An exact count, so a setting added to or dropped from the first write changes this number.
    EXPECT_EQ(settings.size(), 35u);
    EXPECT_EQ(settings.value("hotkey", ""), "ctrl_l");
    const QString deviceId = QString::fromStdString(settings.value("device_id", ""));
    EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"_s).match(deviceId).hasMatch())
        << deviceId.toStdString();

    // Still running a moment later, with no window to close.
    EXPECT_FALSE(program.waitForFinished(1000));
    // waitForFinished() also returns false for a process that has already ended, so the state
    // tells the two apart.
    EXPECT_EQ(program.state(), QProcess::Running);

    program.terminate();
    program.waitForFinished(10'000);
    EXPECT_TRUE(program.readAllStandardError().contains("[Murmo] Ready."));
}
