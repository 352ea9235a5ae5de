// Every window the program puts up by itself, on the session's X server (no compositor) with the
// renderer the program picks there (the software renderer): what the screen shows right after
// the window is shown, before anyone clicks or activates it, is the window's drawing and not the
// black of an X window nothing was drawn into.
//
// The screen is read as the X server composes it (Qt's grab copies the root window with its
// inferiors; it matches Xvfb's own frame buffer, `Xvfb -fbdir`). `xwd -root` is no witness here:
// it draws any window of a Qt program that lies over another window of the same program black (a
// bare QMessageBox over a QWidget too), whatever the screen shows, before and after a click.
#include "AutoUpdater.h"
#include "CallPromptWindow.h"
#include "Config.h"
#include "DataFolder.h"
#include "EngineServices.h"
#include "OverlayWindow.h"
#include "RegrantView.h"
#include "SceneGraphChoice.h"
#include "TestEnvironment.h"
#include "TestWindow.h"
#include "WelcomeBack.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The share of the window's pixels on screen that are pure black.
double blackShare(const QImage &image)
{
    if (image.isNull() || image.width() * image.height() == 0)
        return 1;
    qint64 black = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            black += (image.pixel(x, y) & 0xFFFFFF) == 0;
    return double(black) / double(image.width() * image.height());
}

// What the X server shows in `window`'s frame (its inside only, without the manager's border).
QImage onScreen(const QWindow *window)
{
    const QRect frame = window->geometry();
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

struct Case
{
    const char *name;
    // Shows the window and returns it; the test closes it.
    std::function<QWindow *()> open;
};

// The top-level windows there are now, each behind a guard: one deleted meanwhile leaves a null,
// so a new window made at its address counts as new.
QList<QPointer<QWindow>> topLevelsNow()
{
    QList<QPointer<QWindow>> windows;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        windows << window;
    return windows;
}

QWindow *newestTopLevel(const QList<QPointer<QWindow>> &before)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        const bool known = std::any_of(before.cbegin(), before.cend(),
                                       [window](const QPointer<QWindow> &earlier) { return earlier == window; });
        if (!known && window->isVisible())
            return window;
    }
    return nullptr;
}

} // namespace

TEST(FirstPictureSession, EveryFloatingWindowIsDrawnBeforeItIsActivated)
{
    ORVELLA_REQUIRE_SESSION();
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    // As main() does, before the first Qt Quick window of the process.
    SceneGraphChoice::apply();
    ASSERT_EQ(QQuickWindow::sceneGraphBackend(), u"software"_s);
    qputenv("ORVELLA_REDUCE_MOTION", "1"); // no fade-in: the first frame is the whole card

    OverlayWindow overlay;
    CallPromptWindow prompt;
    const Case cases[] = {
        {"the renaming prompt",
         [] {
             TestEnvironment::writeFile(DataFolder::filePath(u".onboarded"_s), "1");
             QFile::remove(RegrantView::markerPath());
             RegrantView::Environment env;
             env.accessibilityTrusted = [] { return false; };
             env.microphoneGranted = [] { return true; };
             env.reregisterLaunchAtLogin = [] {};
             env.openSettings = [](RegrantView::Permission) { return false; };
             RegrantView::showIfNeeded(env);
             TestEnvironment::waitFor([] { return RegrantView::window() != nullptr; });
             return static_cast<QWindow *>(RegrantView::window());
         }},
        {"the update dialog",
         [] {
             const QList<QPointer<QWindow>> before = topLevelsNow();
             AutoUpdater::shared().checkForUpdates(); // no feed configured: the dialog says so
             QWindow *found = nullptr;
             TestEnvironment::waitFor([&] { return (found = newestTopLevel(before)) != nullptr; });
             return found;
         }},
        {"the welcome-back card",
         [] {
             auto shown = std::make_shared<QPointer<QWindow>>();
             WelcomeBack::show(EngineServices::welcomeBack(), {.shown = [shown](QWindow *window) { *shown = window; }}, Config::shared().hotkey());
             TestEnvironment::waitFor([&] { return !shown->isNull(); });
             return shown->data();
         }},
        {"the call prompt",
         [&prompt] {
             prompt.showCallStarted(CallApp::zoom, [] {});
             return static_cast<QWindow *>(prompt.panel());
         }},
        {"the pill",
         [&overlay] {
             overlay.showRecording(false, u"Firefox"_s);
             TestEnvironment::waitFor([&] { return overlay.window() != nullptr; });
             return static_cast<QWindow *>(overlay.window());
         }},
        {"the answer card",
         [&overlay] {
             overlay.showResult(u"The capital of Australia is Canberra."_s);
             QPointer<QQuickWindow> pill = overlay.window();
             TestEnvironment::waitFor([&] { return overlay.window() && overlay.window()->isVisible(); });
             return static_cast<QWindow *>(overlay.window());
         }},
    };
    const QString pictures = QDir(QStringLiteral(ORVELLA_SCREENSHOT_DIR)).filePath(u"first-picture"_s);
    QDir().mkpath(pictures);
    for (const Case &c : cases) {
        QPointer<QWindow> window = c.open();
        ASSERT_TRUE(window) << c.name;
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return window && window->isExposed(); })) << c.name;
        // Drawn means drawn without help: nothing here clicks, focuses or activates the window.
        QImage picture;
        const bool drawn = TestEnvironment::waitFor([&] {
            picture = onScreen(window);
            return blackShare(picture) < 0.2;
        }, std::chrono::seconds(10));
        picture.save(QDir(pictures).filePath(QString::fromLatin1(c.name).replace(u' ', u'-') + u".png"_s));
        EXPECT_TRUE(drawn) << c.name << ": " << int(100 * blackShare(picture)) << " % of it black on screen";
        if (window)
            window->close();
        overlay.hide();
        prompt.hide();
        TestEnvironment::waitFor([&] { return !window || !window->isVisible(); });
    }
}

// The same in the program itself, started on a home that an older version left (onboarded, no
// renaming marker): its renaming prompt comes up at launch and is drawn without a click.
TEST(FirstPictureSession, TheProgramsRenamingPromptIsDrawnAtLaunch)
{
    ORVELLA_REQUIRE_SESSION();
    for (const char *marker : {".onboarded", ".guest"})
        TestEnvironment::writeFile(DataFolder::filePath(QString::fromLatin1(marker)), "1");
    QFile::remove(RegrantView::markerPath());
    // The prompt opens only while a permission is missing: no microphone, only the monitor of
    // the session's sink as its default source.
    ASSERT_EQ(QProcess::execute(u"pactl"_s, {u"set-default-source"_s, u"orvella_sink.monitor"_s}), 0);
    const auto microphoneBack = qScopeGuard([] { QProcess::execute(u"pactl"_s, {u"set-default-source"_s, u"orvella_mic"_s}); });
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(ORVELLA_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    // The prompt is the fixed 480 x 420 window of that name (the main window opens too where no
    // tray runs).
    QRect frame;
    const bool found = TestEnvironment::waitFor([&] {
        const QStringList ids = TestEnvironment::runProgram(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Orvella$"_s})
                                    .split(u'\n', Qt::SkipEmptyParts);
        for (const QString &id : ids) {
            const QString info = TestEnvironment::runProgram(u"xwininfo"_s, {u"-id"_s, id});
            const auto value = [&](const QString &key) {
                return QRegularExpression(key + u":\\s+(-?\\d+)"_s).match(info).captured(1).toInt();
            };
            frame = QRect(value(u"Absolute upper-left X"_s), value(u"Absolute upper-left Y"_s), value(u"Width"_s),
                          value(u"Height"_s));
            if (frame.size() == QSize(480, 420))
                return true;
        }
        return false;
    });
    ASSERT_TRUE(found);
    QImage picture;
    const bool drawn = TestEnvironment::waitFor([&] {
        picture = QGuiApplication::primaryScreen()
                      ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                      .toImage()
                      .convertToFormat(QImage::Format_RGB32);
        return blackShare(picture) < 0.2;
    }, std::chrono::seconds(10));
    picture.save(QDir(QStringLiteral(ORVELLA_SCREENSHOT_DIR)).filePath(u"first-picture/the-programs-renaming-prompt.png"_s));
    EXPECT_TRUE(drawn) << int(100 * blackShare(picture)) << " % of it black on screen";
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(30'000));
}

namespace {

// Opens a fresh renaming prompt as set-up does on a home an older version left; `whenNoCard` as
// the program passes it.
QQuickView *openPrompt(std::function<void(std::function<void()>)> whenNoCard = {})
{
    TestEnvironment::writeFile(DataFolder::filePath(u".onboarded"_s), "1");
    QFile::remove(RegrantView::markerPath());
    RegrantView::Environment env;
    env.accessibilityTrusted = [] { return false; };
    env.microphoneGranted = [] { return true; };
    env.reregisterLaunchAtLogin = [] {};
    env.openSettings = [](RegrantView::Permission) { return false; };
    env.whenNoCard = std::move(whenNoCard);
    const QPointer<QQuickView> earlier = RegrantView::window();
    RegrantView::showIfNeeded(env);
    TestEnvironment::waitFor([&] { return RegrantView::window() && RegrantView::window() != earlier; });
    return RegrantView::window() != earlier ? RegrantView::window() : nullptr;
}

// Waits, touching nothing, until `window` is on screen and drawn; keeps the picture as `name`.
void expectDrawn(QWindow *window, const QString &name)
{
    ASSERT_TRUE(window) << qPrintable(name);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->isExposed(); })) << qPrintable(name);
    QImage picture;
    const bool drawn = TestEnvironment::waitFor([&] {
        picture = onScreen(window);
        return blackShare(picture) < 0.2;
    }, std::chrono::seconds(10));
    picture.save(QDir(QStringLiteral(ORVELLA_SCREENSHOT_DIR)).filePath(u"first-picture/"_s + name + u".png"_s));
    EXPECT_TRUE(drawn) << qPrintable(name) << ": " << int(100 * blackShare(picture)) << " % of it black on screen";
}

} // namespace

// The renaming prompt and the update dialog put up while the user types in another program:
// drawn without a click.
TEST(FirstPictureSession, DialogsAreDrawnWhileAnotherProgramHasTheFocus)
{
    ORVELLA_REQUIRE_SESSION();
    SceneGraphChoice::apply();
    TestWindow other;
    ASSERT_TRUE(other.start()) << qPrintable(other.error());
    ASSERT_TRUE(other.focus(TestWindow::Line)) << qPrintable(other.error());

    QPointer<QQuickView> prompt = openPrompt();
    expectDrawn(prompt, u"prompt-beside-another-program"_s);
    if (prompt)
        prompt->close();

    const QList<QPointer<QWindow>> before = topLevelsNow();
    ASSERT_TRUE(other.focus(TestWindow::Line)) << qPrintable(other.error());
    AutoUpdater::shared().checkForUpdates();
    QPointer<QWindow> dialog;
    TestEnvironment::waitFor([&] { return (dialog = newestTopLevel(before)) != nullptr; });
    expectDrawn(dialog, u"update-dialog-beside-another-program"_s);
    if (dialog)
        dialog->close();
}

// With a tray the renaming prompt waits for the welcome-back card: it comes up where the card
// (a shaped window with an alpha channel) faded out a moment before.
TEST(FirstPictureSession, ThePromptIsDrawnWhereTheWelcomeBackCardWas)
{
    ORVELLA_REQUIRE_SESSION();
    SceneGraphChoice::apply();
    auto card = std::make_shared<QPointer<QWindow>>();
    WelcomeBack::show(EngineServices::welcomeBack(), {.shown = [card](QWindow *window) { *card = window; }}, Config::shared().hotkey());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !card->isNull() && (*card)->isExposed(); }));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return blackShare(onScreen(*card)) < 0.2; }));

    QPointer<QQuickView> prompt = openPrompt([card](std::function<void()> work) {
        WelcomeBack::fadeOut(*card);
        QTimer::singleShot(WelcomeBack::fadeOutMs + 50, qApp, std::move(work));
    });
    expectDrawn(prompt, u"prompt-after-the-card"_s);
    if (prompt)
        prompt->close();
}

// The update dialog as users open it: over the program's own main window, which stays shown
// beneath it.
TEST(FirstPictureSession, TheUpdateDialogIsDrawnOverAWindowOfTheProgram)
{
    ORVELLA_REQUIRE_SESSION();
    SceneGraphChoice::apply();
    QQuickWindow beneath;
    beneath.setColor(QColor(0xF2, 0xEF, 0xE9));
    beneath.resize(880, 600);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        beneath.setPosition(screen->geometry().center() - QPoint(440, 300));
    beneath.show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return beneath.isExposed() && blackShare(onScreen(&beneath)) < 0.2; }));

    const QList<QPointer<QWindow>> before = topLevelsNow();
    AutoUpdater::shared().checkForUpdates();
    QPointer<QWindow> dialog;
    TestEnvironment::waitFor([&] { return (dialog = newestTopLevel(before)) != nullptr; });
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return dialog && dialog->isExposed(); }));
    EXPECT_TRUE(dialog->geometry().intersects(beneath.geometry())) << "the dialog came up beside the window";
    expectDrawn(dialog, u"update-dialog-over-a-window-of-the-program"_s);
    if (dialog)
        dialog->close();
}
