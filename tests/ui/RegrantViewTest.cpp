// The permission re-grant prompt: the set-up check, the live state, dismissal and the view.
#include "RegrantView.h"

#include "DataFolder.h"
#include "Tasks.h"
#include "TestEnvironment.h"
#include "UiEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Drives the permission prompt with a made-up system: the callbacks from env() read the fixture's
// flags when they are called and record in its members what the prompt asks for. showIfNeeded() is
// tested as the decision at start-up, while a RegrantView built directly is fed through
// applyState() or pollTick() and then dismissed. Both ways meet in the marker file in the data
// folder, which records that the prompt has been dealt with. The callbacks hold a pointer to the
// fixture, so a view must not be used after its test ends.
class RegrantViewTest : public ::testing::Test {
protected:
    // Removes markers left by an earlier test, since a marker that is already there makes
    // showIfNeeded() do nothing.
    void SetUp() override { QDir(DataFolder::configDir()).removeRecursively(); }

    // Waits for the tasks first and runs the event loop after, because a finished task may post
    // its answer to this thread. Several passes let one delivery queue another.
    static void settle()
    {
        Tasks::waitForAll();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    RegrantView::Environment env()
    {
        RegrantView::Environment env;
        env.accessibilityTrusted = [this] { return ax; };
        env.microphoneGranted = [this] { return mic; };
        env.reregisterLaunchAtLogin = [this] { ++reregistrations; };
        env.openSettings = [this](RegrantView::Permission permission) {
            opened.push_back(permission);
            return settingsFound;
        };
        // The work is kept, not run, so a test can check the delay and then run the work itself
        // without waiting.
        env.schedule = [this](int delayMs, std::function<void()> work) { scheduled.push_back({delayMs, std::move(work)}); };
        env.showWindow = [this](bool a, bool m) { windows.push_back({a, m}); };
        return env;
    }

    bool ax = true, mic = true, settingsFound = true;
    int reregistrations = 0;
    std::vector<RegrantView::Permission> opened;
    std::vector<std::pair<int, std::function<void()>>> scheduled;
    // Each pair is the accessibility and microphone state handed to the window, in that order:
    // {true, false} means only the microphone is missing.
    std::vector<std::pair<bool, bool>> windows;
};

TEST_F(RegrantViewTest, SetupCheckTable)
{
    // The marker appears at once only when nothing is missing. With a permission missing the
    // window is asked for and the marker stays absent, and before onboarding not even the
    // re-registration happens.
    const struct {
        const char *name;
        bool onboarded, marker, ax, mic;
        int reregistrations;
        bool markerAfter;
        std::vector<std::pair<bool, bool>> windows;
    } rows[] = {
        {"not onboarded", false, false, false, false, 0, false, {}},
        {"already handled", true, true, false, false, 0, true, {}},
        {"both present", true, false, true, true, 1, true, {}},
        {"microphone missing", true, false, true, false, 1, false, {{true, false}}},
        {"accessibility missing", true, false, false, true, 1, false, {{false, true}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture runs SetUp() once per test, so each row has to clear the folder, the counter
        // and the window list itself.
        SetUp();
        reregistrations = 0;
        windows.clear();
        if (row.onboarded)
            TestEnvironment::writeFile(DataFolder::filePath(u".onboarded"_s), "1");
        if (row.marker)
            TestEnvironment::writeFile(DataFolder::filePath(u".renamed_to_orv_v1"_s), "");
        ax = row.ax;
        mic = row.mic;
        RegrantView::showIfNeeded(env());
        settle();
        EXPECT_EQ(reregistrations, row.reregistrations);
        EXPECT_EQ(QFile::exists(RegrantView::markerPath()), row.markerAfter);
        EXPECT_EQ(windows, row.windows);
    }
    // The rows write the marker under a literal name; this ties that name to the path the program
    // uses.
    EXPECT_EQ(RegrantView::markerPath(), DataFolder::filePath(u".renamed_to_orv_v1"_s));
}

TEST_F(RegrantViewTest, GrantingWhileOpenTurnsDoneAndClosesASecondLater)
{
    RegrantView view(true, false, env());
    int dismissals = 0;
    view.onDismiss = [&] {
        ++dismissals;
        RegrantView::markDone();
    };
    view.startPolling();
    EXPECT_EQ(view.buttonLabel(), u"I'll do it later"_s);
    // Repeats the state the view was built with, so no closing may be scheduled yet.
    view.applyState(true, false);
    EXPECT_TRUE(scheduled.empty());
    view.applyState(true, true);
    EXPECT_EQ(view.buttonLabel(), u"Done"_s);
    EXPECT_FALSE(view.polling());
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 1000);
    // Stands for the second having passed: running the kept work has to reach onDismiss.
    scheduled[0].second();
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(QFile::exists(RegrantView::markerPath()));
    EXPECT_EQ(TestEnvironment::readFile(RegrantView::markerPath()), QByteArray());
}

TEST_F(RegrantViewTest, LaterWritesTheMarkerWithPermissionsMissing)
{
    RegrantView view(false, false, env());
    view.dismiss();
    EXPECT_TRUE(QFile::exists(RegrantView::markerPath()));
    // For a file of the current user Qt reports the owner bits a second time as user bits, so mode
    // 0600 reads back as four flags.
    EXPECT_EQ(QFile::permissions(RegrantView::markerPath()),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
        << "every file in the data folder is 0600";
}

TEST_F(RegrantViewTest, PollReadsBothPermissions)
{
    ax = false;
    mic = true;
    // Starts with both missing, so a true microphone can only come from the poll, and the false
    // accessibility shows that the two answers are not mixed up.
    RegrantView view(false, false, env());
    view.startPolling();
    view.pollTick();
    settle();
    EXPECT_FALSE(view.axNow());
    EXPECT_TRUE(view.micNow());
    view.stopPolling();
    // The system now grants accessibility, but polling has stopped, so the view has to keep its
    // old value.
    ax = true;
    view.pollTick();
    settle();
    EXPECT_FALSE(view.axNow()); // a closed window's late answer changes nothing
}

TEST_F(RegrantViewTest, ViewOffersSettingsOnlyForTheMissingRow)
{
    RegrantView view(true, false, env()); // outlives the window that binds to it
    const std::unique_ptr<QQuickView> window(UiEngine::shared().createView());
    settingsFound = false;
    ASSERT_TRUE(UiEngine::shared().loadView(window.get(), UiEngine::qmlUrl(u"cards/RegrantWindow.qml"_s), &view));
    QQuickItem *root = window->rootObject();
    // Both rows name their button "openSettings", so the search has to go through the row first.
    auto button = [&](const char *row) {
        return root->findChild<QQuickItem *>(QString::fromLatin1(row))->findChild<QQuickItem *>(u"openSettings"_s);
    };
    EXPECT_FALSE(button("accessibilityRow")->isVisible());
    EXPECT_TRUE(button("microphoneRow")->isVisible());
    EXPECT_EQ(root->findChild<QQuickItem *>(u"closeButton"_s)->property("text").toString(), u"I'll do it later"_s);
    // Emits the button's signal directly, which needs no shown window or pointer position.
    QMetaObject::invokeMethod(button("microphoneRow"), "clicked");
    EXPECT_EQ(opened, std::vector{RegrantView::Permission::Microphone});

    view.applyState(true, true);
    EXPECT_FALSE(button("microphoneRow")->isVisible());
    EXPECT_EQ(root->findChild<QQuickItem *>(u"closeButton"_s)->property("text").toString(), u"Done"_s);
}

// Without the system's checks and panels the prompt counts nothing as granted and opens no
// panel, even where a desktop's settings program is installed.
TEST_F(RegrantViewTest, EmptyEnvironmentIsAbsent)
{
    QTemporaryDir bin;
    const QString opened = bin.filePath(u"opened"_s);
    for (const QString &program : {u"gnome-control-center"_s, u"systemsettings"_s, u"pavucontrol"_s}) {
        TestEnvironment::writeFile(bin.filePath(program), (u"#!/bin/sh\ntouch '"_s + opened + u"'\n"_s).toUtf8());
        QFile::setPermissions(bin.filePath(program), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    // Puts PATH back however the test ends, since the variable belongs to the whole process and
    // later tests would inherit the temporary folder.
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });

    RegrantView view(false, false, {});
    for (const auto permission : {RegrantView::Permission::Accessibility, RegrantView::Permission::Microphone})
        EXPECT_FALSE(view.openSettings(int(permission)));
    view.startPolling();
    view.pollTick();
    settle();
    EXPECT_FALSE(view.axNow());
    EXPECT_FALSE(view.micNow());
    // Nothing was granted, so the prompt goes on asking.
    EXPECT_TRUE(view.polling());
}

} // namespace
