// The sign-in window while it waits for the browser, drawn as the program draws on this display
// (software renderer, every frame on the main thread, a frame asked for drawn on the next pass
// of the event loop: see the test's environment): its spinner turns, and the window draws no
// more frames than the display shows.
#include "SignInWindowController.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SignInWaitingSession, TheWaitDrawsAtMostTheDisplaysRate)
{
    ORVELLA_REQUIRE_SESSION();
    SignInProviders::Completion google;
    SignInWindowController controller({
        .googleSignIn = [&](SignInProviders::Completion c) { google = std::move(c); },
        .googleCancel = [] {},
        .appleSignIn = [](SignInProviders::Completion) {},
        .appleCancel = [] {},
    });
    controller.show([](const QString &, const QString &) {}, [](bool) {});
    QQuickView *view = controller.window();
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));

    auto *googleButton = view->rootObject()->findChild<QQuickItem *>(u"googleButton"_s);
    ASSERT_TRUE(googleButton);
    QTest::mouseClick(view, Qt::LeftButton, {},
                      googleButton->mapToScene(QPointF(googleButton->width() / 2, googleButton->height() / 2)).toPoint());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return bool(google); }));
    auto *spinner = view->rootObject()->findChild<QQuickItem *>(u"waitingSpinner"_s);
    ASSERT_TRUE(spinner && spinner->isVisible());

    int frames = 0;
    QObject::connect(view, &QQuickWindow::frameSwapped, view, [&] { ++frames; }, Qt::DirectConnection);
    // The waiting block has come in; from here only the spinner moves.
    TestEnvironment::waitFor([&] { return frames > 3; });
    frames = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    const double seconds = double(elapsed.nsecsElapsed()) / 1e9;

    // A busy machine draws fewer frames, never more: the bound holds under any load.
    const double rate = view->screen() ? view->screen()->refreshRate() : 60.0;
    EXPECT_GT(frames, 0) << "the spinner stood still";
    EXPECT_LE(frames, int(rate * seconds) + 2) << frames << " frames in " << seconds << " s at " << rate << " Hz";
}
