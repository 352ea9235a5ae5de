// The login and language steps on the session's X server: Continue with Google chosen from the
// keyboard and signed in against fake Google endpoints (the test plays the browser calling the
// loopback redirect) into the session's real keyring; frozen frames of the illustration drawn
// by orvella-onboarding-demo and probed pixel by pixel; the steps on the accessibility bus.
#include "AccountsTestSupport.h"
#include "Config.h"
#include "FakeHttpServer.h"
#include "GoogleAuthManager.h"
#include "GuestMode.h"
#include "LanguageStepViewModel.h"
#include "LoginStepViewModel.h"
#include "LogTail.h"
#include "OnboardingMarkers.h"
#include "OnboardingState.h"
#include "OnboardingWindowController.h"
#include "PersonKeys.h"
#include "QuickItems.h"
#include "RealSoundServer.h"
#include "TestEnvironment.h"
#include "WindowServices.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QPointer>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QStringList accessibleTree(const QString &needle)
{
    QProcess dump;
    dump.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_ATSPI_TREE), QCoreApplication::applicationName(), needle,
                                       u"--states"_s, u"checked,focused"_s});
    TestEnvironment::waitFor([&] { return dump.state() == QProcess::NotRunning; }, 40s);
    return QString::fromUtf8(dump.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Waits until the tree holds `line` exactly.
bool treeShows(const QString &needle, const QString &line, QStringList *tree)
{
    return TestEnvironment::waitFor([&] {
        *tree = accessibleTree(needle);
        return tree->contains(line);
    }, 20s);
}

void key(const QString &keys)
{
    ASSERT_TRUE(PersonKeys::press(keys));
}

// Presses Tab until the tree shows `line` (a control with "focused"); at most `tabs` presses.
bool tabTo(const QString &needle, const QString &line, int tabs, QStringList *tree)
{
    for (int i = 0; i <= tabs; ++i) {
        if (TestEnvironment::waitFor([&] {
                *tree = accessibleTree(needle);
                return tree->contains(line);
            }, 2s))
            return true;
        key(u"Tab"_s);
    }
    return false;
}


QString secretToolLookup(const QString &account)
{
    return TestEnvironment::runProgram(u"secret-tool"_s, {u"lookup"_s, u"service"_s, u"com.murmo.zeruzodevez"_s,
                                                          u"account"_s, account});
}

class LoginStepSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION();
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "run through CTest";
    }

    void show(int step, OnboardingWindowController::Params params, OnboardingState::LoginCallback onLogin = {})
    {
        // The program's services (without the steps' system probes), and the test's sign-in
        // flows where it gives them.
        OnboardingServices services = WindowServices::onboarding();
        services.steps = {};
        if (params.services.signIn.googleSignIn)
            services.signIn = params.services.signIn;
        params.services = std::move(services);
        controller = std::make_unique<OnboardingWindowController>(std::move(params));
        controller->show(step, false, step > 0, std::move(onLogin), [this] { finished = true; });
        ASSERT_TRUE(controller->window() && QTest::qWaitForWindowExposed(controller->window()));
        controller->window()->requestActivate();
        ASSERT_TRUE(TestEnvironment::waitFor([this] { return QGuiApplication::focusWindow() == controller->window(); }));
    }
    int step() const { return controller->model()->state()->step(); }

    std::unique_ptr<OnboardingWindowController> controller;
    bool finished = false;
};

TEST_F(LoginStepSession, GoogleSignInFromTheKeyboardStoresTheAccountAndMovesToWelcome)
{
    FakeHttpServer server;
    server.reply("POST", "/token", {.body = R"({"access_token":"at-s","refresh_token":"rt-s","expires_in":3600})"});
    server.reply("GET", "/oauth2/v2/userinfo", {.body = R"({"email":"noor@example.com","name":"Noor"})"});
    std::vector<QUrl> opened;
    // The real keyring and the real onboarded marker; only the browser and Google are played.
    GoogleAuthManager google({
        .clientId = u"id"_s,
        .clientSecret = u"secret"_s,
        .authURI = u"https://accounts.example/o/oauth2/auth"_s,
        .tokenURI = QString::fromStdString(server.origin()) + u"/token"_s,
        .userInfoURI = QString::fromStdString(server.origin()) + u"/oauth2/v2/userinfo"_s,
        .openUrl = [&](const QUrl &url) { opened.push_back(url); return true; },
    });
    // A first run: no marker yet (the sign-in writes it), and an earlier guest choice.
    QFile::remove(onboardedFlagPath());
    markGuestMode();

    OnboardingWindowController::Params params;
    params.services.signIn.googleSignIn = [&google](SignInProviders::Completion completion) {
        google.signIn([completion](const GoogleAuthManager::Result &result) {
            completion({.ok = result.ok(), .email = result.user.email, .name = result.user.name,
                        .errorDescription = GoogleAuthManager::errorDescription(result.error)});
        });
    };
    params.services.signIn.googleCancel = [&google] { google.cancel(); };
    std::vector<std::pair<QString, QString>> logins;
    LogTail log;
    show(0, params, [&](const QString &email, const QString &name) { logins.emplace_back(email, name); });

    // Tab from "Sign in with Apple" to "Continue with Google", Enter: the waiting block.
    QStringList tree;
    ASSERT_TRUE(tabTo(u"Continue with Google"_s, u"push button|Continue with Google|focused"_s, 12, &tree))
        << qPrintable(tree.join(u'\n'));
    key(u"Return"_s);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return opened.size() == 1; }));
    // The hidden buttons hand the focus to Cancel.
    EXPECT_TRUE(treeShows(u"Waiting for Google sign-in…"_s, u"link|Cancel|focused"_s, &tree)) << qPrintable(tree.join(u'\n'));

    // The browser comes back to the loopback address with the code.
    const QByteArray state = queryValue(opened[0], u"state"_s).toUtf8();
    EXPECT_TRUE(browse(google.listenerPort(), getRequest("/?code=c-47&state=" + state)).startsWith("HTTP/1.1 302 Found"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return step() == 1; })) << step();
    EXPECT_FALSE(finished); // the marker the sign-in wrote does not make this a returning user

    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0], std::make_pair(u"noor@example.com"_s, u"Noor"_s));
    EXPECT_TRUE(log.contains(u"[Murmo] Login success (Google): noor@example.com"_s)) << qPrintable(log.text());
    EXPECT_EQ(secretToolLookup(u"google_user_email"_s), u"noor@example.com"_s);
    EXPECT_EQ(secretToolLookup(u"google_refresh_token"_s), u"rt-s"_s);
    EXPECT_EQ(secretToolLookup(u"google_access_token"_s), u"at-s"_s);
    EXPECT_FALSE(QFileInfo::exists(guestMarkerPath()));
    EXPECT_TRUE(QFileInfo::exists(onboardedFlagPath()));
    const auto exchanges = server.requests("POST", "/token");
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(formValue(exchanges[0].body, u"code"_s), u"c-47"_s);

    google.signOut();
    EXPECT_EQ(secretToolLookup(u"google_user_email"_s), QString());
}

// A Google sign-in that fails (this build has no Google sign-in) ends on its error line with
// the focus back on "Continue with Google", where the user was, not on the first button.
TEST_F(LoginStepSession, AFailedSignInGivesTheFocusBackToTheButtonPressed)
{
    show(0, {});
    QStringList tree;
    ASSERT_TRUE(tabTo(u"Continue with Google"_s, u"push button|Continue with Google|focused"_s, 12, &tree))
        << qPrintable(tree.join(u'\n'));
    key(u"Return"_s);
    EXPECT_TRUE(treeShows(u"Continue without an account"_s, u"push button|Continue with Google|focused"_s, &tree))
        << qPrintable(tree.join(u'\n'));
    EXPECT_FALSE(tree.contains(u"push button|Sign in with Apple|focused"_s)) << qPrintable(tree.join(u'\n'));
}

TEST_F(LoginStepSession, SignInControlsAndTheIllustrationOnTheAccessibilityBus)
{
    const auto restore = qScopeGuard([hotkey = Config::shared().hotkey()] { Config::shared().setHotkey(hotkey); });
    Config::shared().setHotkey(u"cmd_r"_s);
    show(0, {});
    QStringList tree;
    // The illustration is one image named by what it shows (the kit names the key "super"); its
    // painting has no children.
    ASSERT_TRUE(treeShows(u"Continue without an account"_s,
                          u"image|Hold super, speak, and your words are typed into any app|"_s, &tree))
        << qPrintable(tree.join(u'\n'));
    for (const QString &control : {u"push button|Sign in with Apple|"_s, u"push button|Continue with Google|"_s,
                                   u"push button|Continue without an account|"_s, u"link|Privacy|"_s, u"link|Terms|"_s})
        EXPECT_EQ(tree.filter(QRegularExpression(u"^"_s + QRegularExpression::escape(control))).size(), 1)
            << qPrintable(control) << "\n" << qPrintable(tree.join(u'\n'));
    EXPECT_EQ(tree.filter(u"speak, and your words"_s).size(), 1) << qPrintable(tree.join(u'\n'));
}

TEST_F(LoginStepSession, LanguageCardsAreRadioButtonsCheckedByTheKeyboardsChoice)
{
    Config::shared().setLanguage(u"en"_s);
    show(2, {});
    QStringList tree;
    ASSERT_TRUE(treeShows(u"Spanish"_s, u"radio button|English|checked"_s, &tree)) << qPrintable(tree.join(u'\n'));
    // The step arrives with its first control focused.
    EXPECT_TRUE(tree.contains(u"radio button|Auto-detect|focused"_s)) << qPrintable(tree.join(u'\n'));
    EXPECT_EQ(tree.filter(QRegularExpression(u"^radio button\\|.*\\|checked"_s)).size(), 1) << qPrintable(tree.join(u'\n'));

    // Tab into the grid, an arrow to the next card, Enter chooses it.
    ASSERT_TRUE(tabTo(u"Spanish"_s, u"radio button|English|checked,focused"_s, 12, &tree)) << qPrintable(tree.join(u'\n'));
    key(u"Right"_s);
    ASSERT_TRUE(treeShows(u"Spanish"_s, u"radio button|Spanish|focused"_s, &tree)) << qPrintable(tree.join(u'\n'));
    // The step moves on 0.18 s after the choice, too soon for a reader's round trip: the cards'
    // states are read from the interfaces the bus serves, as the choice lands.
    const QPointer<QQuickItem> english = findItem(controller->window()->contentItem(), u"language_en"_s);
    const QPointer<QQuickItem> spanish = findItem(controller->window()->contentItem(), u"language_es"_s);
    ASSERT_TRUE(english && spanish);
    const auto checked = [](QQuickItem *card) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(card);
        return accessible && accessible->state().checkable && accessible->state().checked;
    };
    const QPointer<LanguageStepViewModel> model = controller->window()->findChild<LanguageStepViewModel *>();
    ASSERT_TRUE(model);
    key(u"Return"_s);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return model && model->selected() == u"es"; }));
    ASSERT_TRUE(english && spanish);
    EXPECT_TRUE(checked(spanish));
    EXPECT_FALSE(checked(english));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return step() == 4; })) << step();
    EXPECT_EQ(Config::shared().language(), u"es"_s);
}

// Frozen frames of the illustration, drawn by the demo program on the session's X server. Each
// probe looks at the 3 x 3 picture pixels around a point of the 480 x 300 canvas.
class HeroFrames : public ::testing::Test
{
protected:
    struct Picture
    {
        QImage image;
        QPointF origin;
        double scale = 0;
    };

    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION();
        // An installed Slack whose desktop entry names a plain green icon file.
        ASSERT_TRUE(fixture.isValid());
        QImage icon(64, 64, QImage::Format_RGB32);
        icon.fill(QColor(0, 160, 0));
        ASSERT_TRUE(icon.save(fixture.filePath(u"slack.png"_s)));
        TestEnvironment::writeFile(fixture.filePath(u"applications/slack.desktop"_s),
                                   "[Desktop Entry]\nType=Application\nName=Slack\nIcon="
                                       + fixture.filePath(u"slack.png"_s).toUtf8() + "\n");
    }

    Picture draw(double time, const QString &hotkey)
    {
        const QString file = QDir(QStringLiteral(ORVELLA_SCREENSHOT_DIR))
                                 .filePath(u"hero-%1-%2.png"_s.arg(time).arg(hotkey));
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile::remove(file);
        QProcess demo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Numbers written with a decimal comma where the locale exists: the canvas line must
        // still read the same.
        env.insert(u"LC_NUMERIC"_s, u"de_DE.UTF-8"_s);
        env.insert(u"XDG_DATA_DIRS"_s, fixture.path() + u":"_s + env.value(u"XDG_DATA_DIRS"_s, u"/usr/share"_s));
        demo.setProcessEnvironment(env);
        demo.start(QStringLiteral(ORVELLA_ONBOARDING_DEMO),
                   {u"--step"_s, u"0"_s, u"--hero-time"_s, QString::number(time), u"--hotkey"_s, hotkey,
                    u"--screenshot"_s, file});
        EXPECT_TRUE(demo.waitForFinished(90'000));
        EXPECT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
        const QRegularExpressionMatch at = QRegularExpression(u"hero-canvas (\\S+) (\\S+) (\\S+)"_s)
                                               .match(QString::fromUtf8(demo.readAllStandardOutput()));
        EXPECT_TRUE(at.hasMatch());
        return {QImage(file).convertToFormat(QImage::Format_RGB32),
                QPointF(at.captured(1).toDouble(), at.captured(2).toDouble()), at.captured(3).toDouble()};
    }

    QTemporaryDir fixture;
};

enum class Looks { Accent, Dark, Light, Green };

bool looks(QRgb pixel, Looks kind)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    switch (kind) {
    case Looks::Accent: return b - r > 70 && b > 180;
    case Looks::Dark: return std::max({r, g, b}) < 70;
    case Looks::Light: return std::min({r, g, b}) > 200;
    case Looks::Green: return g - r > 80 && g - b > 80;
    }
    return false;
}

TEST_F(HeroFrames, ProbesAtFixedTimes)
{
    const struct {
        double time;
        const char *hotkey;
        QPointF point; // canvas
        Looks kind;
        bool shown;
        const char *what;
    } probes[] = {
        {2.0, "ctrl_l", {69, 116}, Looks::Accent, true, "the caret, solid while listening"},
        {0.75, "ctrl_l", {69, 116}, Looks::Accent, false, "the caret on the blink's dark part"},
        {2.0, "ctrl_l", {240, 11}, Looks::Dark, true, "the recording pill"},
        {5.5, "ctrl_l", {240, 11}, Looks::Dark, false, "the pill gone at the still frame"},
        {5.5, "ctrl_l", {240, 11}, Looks::Light, true, "the backdrop where the pill was"},
        {2.0, "ctrl_l", {80, 262}, Looks::Accent, true, "the held control key"},
        {2.0, "ctrl_l", {390, 262}, Looks::Accent, false, "the right command key, not the hotkey"},
        {2.0, "cmd_r", {390, 262}, Looks::Accent, true, "the held right command key, solid under the mirrored mask"},
        {2.0, "cmd_r", {80, 262}, Looks::Accent, false, "the control key, not the hotkey"},
        {5.5, "ctrl_l", {118, 57}, Looks::Green, true, "Slack's installed icon in the title bar"},
    };
    std::map<std::pair<double, QString>, Picture> pictures;
    for (const auto &probe : probes) {
        const auto id = std::make_pair(probe.time, QString::fromLatin1(probe.hotkey));
        if (!pictures.count(id))
            pictures[id] = draw(probe.time, id.second);
        const Picture &picture = pictures[id];
        ASSERT_FALSE(picture.image.isNull());
        ASSERT_GT(picture.scale, 0.5);
        const QPoint centre = (picture.origin + probe.point * picture.scale).toPoint();
        int matching = 0;
        QStringList seen;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QRgb pixel = picture.image.pixel(centre + QPoint(dx, dy));
                matching += looks(pixel, probe.kind);
                seen << QColor(pixel).name();
            }
        }
        EXPECT_EQ(matching > 0, probe.shown) << probe.what << " at " << probe.time << " s, " << probe.hotkey << ": "
                                             << qPrintable(seen.join(u' '));
    }
}

} // namespace
