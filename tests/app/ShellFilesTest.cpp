// The files the shell keeps (the autostart entry and the onboarding marker) and its sign-in window.
#include "DataFolder.h"
#include "LaunchAtLogin.h"
#include "OnboardingMarkers.h"
#include "ShellAdapters.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(LaunchAtLoginTest, RegisterWritesAnEntryThatRunsThisProgram)
{
    QFile::remove(LaunchAtLogin::entryPath());
    EXPECT_EQ(LaunchAtLogin::status(), LaunchAtLogin::Status::NotRegistered);
    QString error;
    ASSERT_TRUE(LaunchAtLogin::registerItem(&error)) << qPrintable(error);
    EXPECT_TRUE(LaunchAtLogin::entryPath().endsWith(u"/autostart/orvella.desktop"_s));
    EXPECT_EQ(LaunchAtLogin::status(), LaunchAtLogin::Status::Enabled);
    const QByteArray entry = TestEnvironment::readFile(LaunchAtLogin::entryPath());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("Exec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"\n"));

    // The user switched it off in the desktop's start-up settings; another program's entry.
    for (const QByteArray &edited : {entry + "Hidden=true\n", QByteArray("[Desktop Entry]\nExec=/usr/bin/other\n")}) {
        TestEnvironment::writeFile(LaunchAtLogin::entryPath(), edited);
        EXPECT_EQ(LaunchAtLogin::status(), LaunchAtLogin::Status::NotRegistered);
    }
    EXPECT_TRUE(LaunchAtLogin::unregisterItem());
    EXPECT_TRUE(LaunchAtLogin::unregisterItem());
    EXPECT_EQ(LaunchAtLogin::status(), LaunchAtLogin::Status::NotRegistered);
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
        EXPECT_EQ(LaunchAtLogin::execLine(program), exec) << qPrintable(program);
}

TEST(OnboardingMarkersTest, ExistingInstallationsCountAsOnboarded)
{
    const struct { const char *file; bool needs; } rows[] = {
        {nullptr, true}, {"config.json", false}, {"stats.json", false}, {"voice_profile.json", false},
        {"snippets.json", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.file ? row.file : "empty");
        QDir(DataFolder::configDir()).removeRecursively();
        if (row.file)
            TestEnvironment::writeFile(DataFolder::filePath(QString::fromLatin1(row.file)), "{}");
        EXPECT_EQ(needsOnboarding(), row.needs);
        EXPECT_EQ(QFile::exists(DataFolder::filePath(u".onboarded"_s)), !row.needs);
        if (!row.needs)
            EXPECT_EQ(TestEnvironment::readFile(DataFolder::filePath(u".onboarded"_s)), "1");
    }
    writeOnboardedFlag();
    EXPECT_FALSE(needsOnboarding());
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
