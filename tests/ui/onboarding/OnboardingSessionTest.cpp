// The onboarding window as a user meets it on the session's X server, run by
// orvella-onboarding-demo in a process of its own (real keyring, real X input): its place and
// frame, Ctrl+V in the e-mail field, the stored address, the keyboard, the accessibility tree
// and Alt+F4.
#include "PersonKeys.h"
#include "SessionClipboard.h"
#include "TestEnvironment.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class OnboardingSession : public ::testing::Test
{
protected:
    void start(const QStringList &arguments)
    {
        demo.setProcessChannelMode(QProcess::ForwardedChannels);
        demo.start(QStringLiteral(ORVELLA_ONBOARDING_DEMO), arguments);
        ASSERT_TRUE(demo.waitForStarted());
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            windowId = TestEnvironment::runProgram(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Orvella$"_s})
                           .trimmed().section(u'\n', 0, 0);
            return !windowId.isEmpty();
        }, std::chrono::seconds(20)));
        ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, windowId}), 0);
    }
    void TearDown() override
    {
        if (demo.state() != QProcess::NotRunning) {
            demo.kill();
            demo.waitForFinished();
        }
    }
    void key(const QString &keys) { ASSERT_TRUE(stepKeys.press(keys)); }
    PersonKeys::StepKeys stepKeys;
    QStringList accessibleTree(const QString &needle, const QString &states = u"focused"_s)
    {
        QProcess dump;
        dump.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_ATSPI_TEXTS), u"orvella-onboarding-demo"_s, needle,
                                          u"--states"_s, states});
        TestEnvironment::waitFor([&] { return dump.state() == QProcess::NotRunning; }, std::chrono::seconds(40));
        return QString::fromUtf8(dump.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    QProcess demo;
    QString windowId;
};

TEST_F(OnboardingSession, UndecoratedCentredPastesOnceStoresTheAddressAndAltF4Quits)
{
    ORVELLA_REQUIRE_SESSION();
    start({u"--step"_s, u"10"_s});

    const QString info = TestEnvironment::runProgram(u"xwininfo"_s, {u"-id"_s, windowId});
    const auto field = [&](const QString &name) {
        return QRegularExpression(name + u":\\s+(-?\\d+)"_s).match(info).captured(1).toInt();
    };
    EXPECT_EQ(field(u"Absolute upper-left X"_s), 440) << qPrintable(info);
    EXPECT_EQ(field(u"Absolute upper-left Y"_s), 90) << qPrintable(info);
    EXPECT_EQ(field(u"Width"_s), 560);
    EXPECT_EQ(field(u"Height"_s), 720);
    const QString extents = TestEnvironment::runProgram(u"xprop"_s, {u"-id"_s, windowId, u"_NET_FRAME_EXTENTS"_s});
    EXPECT_TRUE(extents.contains(u"= 0, 0, 0, 0"_s)) << qPrintable(extents);

    // The field has the focus as the step opens; Ctrl+V pastes once, Return submits.
    xclipSet("Ada@Example.ORG");
    key(u"ctrl+v"_s);
    key(u"Return"_s);
    QString stored;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        stored = TestEnvironment::runProgram(u"secret-tool"_s, {u"lookup"_s, u"service"_s, u"com.murmo.zeruzodevez"_s,
                                                                u"account"_s, u"contact_email"_s}).trimmed();
        return !stored.isEmpty();
    }, std::chrono::seconds(10)));
    EXPECT_EQ(stored, u"ada@example.org"_s);

    // A first run closed by the window manager ends the program.
    key(u"alt+F4"_s);
    EXPECT_TRUE(demo.state() == QProcess::NotRunning || demo.waitForFinished(10000)); // the key tool runs the event loop
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
}

TEST_F(OnboardingSession, HeaderAndButtonsAreNamedAndTheKeyboardOperatesTheSteps)
{
    ORVELLA_REQUIRE_SESSION();
    start({u"--step"_s, u"4"_s});
    QStringList tree;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = accessibleTree(u"Step 3 of 5"_s);
        return tree.contains(u"push button|Back|"_s);
    }, std::chrono::seconds(20))) << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(tree.filter(QRegularExpression(u"^label\\|Step 3 of 5\\|"_s)).size() == 1) << qPrintable(tree.join(u'\n'));

    // Back with the keyboard: Tab to it, Enter.
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        key(u"Tab"_s);
        tree = accessibleTree(u"Back"_s);
        return tree.contains(u"push button|Back|focused"_s);
    }, std::chrono::seconds(20))) << qPrintable(tree.join(u'\n'));
    key(u"Return"_s);
    // The language step (it has no Continue of its own; the one seen before was step 4's).
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = accessibleTree(u"Pick your language"_s);
        return tree.filter(QRegularExpression(u"^label\\|Step 2 of 5\\|"_s)).size() == 1;
    }, std::chrono::seconds(20))) << qPrintable(tree.join(u'\n'));
}

TEST_F(OnboardingSession, FeaturesContactAndDoneWorkFromTheKeyboard)
{
    ORVELLA_REQUIRE_SESSION();
    // No address stored: the contact step shows.
    TestEnvironment::runProgram(u"secret-tool"_s, {u"clear"_s, u"service"_s, u"com.murmo.zeruzodevez"_s,
                                                    u"account"_s, u"contact_email"_s});
    start({u"--step"_s, u"8"_s});
    // Every button is heard with its name and as enabled (and sensitive).
    const QString states = u"enabled,sensitive,focused"_s;
    QStringList tree;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = accessibleTree(u"Continue"_s, states);
        return tree.contains(u"push button|Continue|enabled,sensitive,focused"_s);
    }, std::chrono::seconds(20))) << qPrintable(tree.join(u'\n'));
    key(u"Return"_s);
    // The contact step, once the features step's fade has ended: one Continue on the bus.
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = accessibleTree(u"Skip"_s, states);
        return tree.contains(u"link|Skip|enabled,sensitive"_s)
            && tree.filter(QRegularExpression(u"^push button\\|Continue\\|"_s)).size() == 1;
    }, std::chrono::seconds(20))) << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(tree.contains(u"push button|Continue|enabled,sensitive"_s)) << qPrintable(tree.join(u'\n'));
    // Tab past the field and "Continue" to "Skip", then Enter.
    key(u"Tab"_s);
    key(u"Tab"_s);
    key(u"Return"_s);
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = accessibleTree(u"Start dictating"_s, states);
        return tree.contains(u"push button|Start dictating|enabled,sensitive,focused"_s);
    }, std::chrono::seconds(20))) << qPrintable(tree.join(u'\n'));
    key(u"Return"_s);
    EXPECT_TRUE(demo.state() == QProcess::NotRunning || demo.waitForFinished(10000)); // the run ended
}

TEST_F(OnboardingSession, ControlPressedInTheWelcomeWindowMovesOn)
{
    ORVELLA_REQUIRE_SESSION();
    start({u"--step"_s, u"1"_s});
    QStringList tree;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = accessibleTree(u"Let’s go"_s);
        return tree.contains(u"push button|Let’s go|focused"_s);
    }, std::chrono::seconds(20))) << qPrintable(tree.join(u'\n'));
    ASSERT_TRUE(PersonKeys::tap(u"Control_L"_s));
    // The language step comes in with its reveals, and its grid fills in row by row: read
    // until its heading and the English card are both there.
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = accessibleTree(u"Pick your language"_s);
        return tree.contains(u"heading|Pick your language|"_s)
            && tree.filter(u"radio button|English"_s).size() == 1;
    }, std::chrono::seconds(20))) << qPrintable(tree.join(u'\n'));
}

} // namespace
