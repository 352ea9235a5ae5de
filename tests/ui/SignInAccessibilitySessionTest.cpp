// The sign-in window heard through AT-SPI, as a screen reader reads it on the session's bus:
// its title, waiting text and error line as static text with their words, a named spinner,
// and the first control focused when the window opens.
#include "SignInWindowController.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>


using namespace Qt::StringLiterals;

namespace {

// The window's elements as "role|name|focused" lines, once one is named `needle`. The
// dump runs in another process; this one keeps its event loop running to answer it.
QStringList accessibleTree(const QString &needle)
{
    QProcess dump;
    dump.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_ATSPI_TEXTS), QCoreApplication::applicationName(), needle});
    TestEnvironment::waitFor([&] { return dump.state() == QProcess::NotRunning; }, std::chrono::seconds(40));
    const QString out = QString::fromUtf8(dump.readAllStandardOutput());
    EXPECT_EQ(dump.exitCode(), 0) << qPrintable(out) << qPrintable(QString::fromUtf8(dump.readAllStandardError()));
    return out.split(u'\n', Qt::SkipEmptyParts);
}

bool hasLine(const QStringList &tree, const QString &line)
{
    return tree.contains(line);
}

} // namespace

TEST(SignInAccessibilitySession, StatusTextsSpinnerAndFocusReachTheBus)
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
    view->requestActivate();

    // On opening: the title as text, the first button focused.
    QStringList tree = accessibleTree(u"Sign in"_s);
    EXPECT_TRUE(hasLine(tree, u"label|Sign in|"_s)) << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = accessibleTree(u"Sign in with Apple"_s);
        return hasLine(tree, u"push button|Sign in with Apple|focused"_s);
    }, std::chrono::seconds(10))) << qPrintable(tree.join(u'\n'));

    // Waiting: the waiting text with its words and a named spinner.
    auto *googleButton = view->rootObject()->findChild<QQuickItem *>(u"googleButton"_s);
    ASSERT_TRUE(googleButton);
    QTest::mouseClick(view, Qt::LeftButton, {},
                      googleButton->mapToScene(QPointF(googleButton->width() / 2, googleButton->height() / 2)).toPoint());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return bool(google); }));
    const QString waiting = view->rootObject()->findChild<QQuickItem *>(u"waitingText"_s)->property("text").toString();
    ASSERT_FALSE(waiting.isEmpty());
    tree = accessibleTree(waiting);
    EXPECT_TRUE(hasLine(tree, u"label|"_s + waiting + u"|"_s)) << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(tree.filter(u"|Waiting for sign-in|"_s).size() == 1) << qPrintable(tree.join(u'\n'));

    // The error line, with its words, as an alert.
    google({.ok = false, .errorDescription = u"Login timed out"_s});
    tree = accessibleTree(u"Login timed out"_s);
    EXPECT_TRUE(hasLine(tree, u"alert|Login timed out|"_s)) << qPrintable(tree.join(u'\n'));
}
