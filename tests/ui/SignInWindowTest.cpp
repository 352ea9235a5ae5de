// The sign-in window on the offscreen platform, with providers the test answers itself.
#include "ActivationPolicy.h"
#include "GuestMode.h"
#include "LogTail.h"
#include "SignInWindowController.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the real controller and its QML window against providers that never answer by themselves:
// each start stores its completion, and the test calls it when it wants a result, even twice or
// after the window has closed. The fixture's show() records the login and finish callbacks
// together with the guest marker's presence at that moment. A test clicks an item or calls the
// model, answers through the stored completion, and calls settle() before checking, because
// results are taken on the main loop.
struct FakeProviders {
    int googleStarts = 0, appleStarts = 0, googleCancels = 0, appleCancels = 0;
    SignInProviders::Completion google, apple;

    SignInProviders providers()
    {
        return {
            .googleSignIn = [this](SignInProviders::Completion c) { ++googleStarts; google = std::move(c); },
            .googleCancel = [this] { ++googleCancels; },
            .appleSignIn = [this](SignInProviders::Completion c) { ++appleStarts; apple = std::move(c); },
            .appleCancel = [this] { ++appleCancels; },
        };
    }
};

class SignInWindowTest : public ::testing::Test
{
protected:
    // May be called again within a test: the new controller is built before the assignment
    // destroys the old one, and the counters in fake keep running.
    void show()
    {
        controller = std::make_unique<SignInWindowController>(fake.providers());
        controller->show(
            [this](const QString &email, const QString &name) {
                logins.push_back(email + u"|"_s + name);
                // The marker is sampled inside the callbacks because the order of login, clearing
                // and finishing can't be seen once all three are over.
                guestMarkerAtLogin = QFileInfo::exists(guestMarkerPath());
            },
            [this](bool success) {
                finishes.push_back(success);
                guestMarkerAtFinish = QFileInfo::exists(guestMarkerPath());
            });
        view = controller->window();
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->status(), QQuickView::Ready);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    }
    // An unknown name fails the test but still returns null, so callers that use the result
    // directly rely on the name being in the QML.
    QQuickItem *item(const char *name) const
    {
        auto *found = view->rootObject()->findChild<QQuickItem *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Sends a mouse click to the item's centre in window coordinates, so the window's own event
    // delivery decides which item receives it.
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view, Qt::LeftButton, {}, centre.toPoint());
    }
    // Runs queued deliveries.
    static void settle() { QTest::qWait(20); }

    // Declared before the controller and so destroyed after it, because the provider callbacks
    // point into this object.
    FakeProviders fake;
    std::unique_ptr<SignInWindowController> controller;
    // Becomes null by itself when the controller's window is destroyed.
    QPointer<QQuickView> view;
    std::vector<QString> logins;
    std::vector<bool> finishes;
    // Both flags start with the opposite of what the success test expects, so a callback that
    // never ran can't pass its check.
    bool guestMarkerAtLogin = false;
    bool guestMarkerAtFinish = true;
};

} // namespace

TEST_F(SignInWindowTest, SuccessLogsInThenClearsTheGuestMarkerThenFinishesTrue)
{
    // Without a marker at the start there would be nothing for the login to clear.
    markGuestMode();
    show();
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::Regular);
    click("googleButton");
    ASSERT_EQ(fake.googleStarts, 1);
    EXPECT_EQ(controller->model()->waitingFor(), u"google"_s);
    EXPECT_TRUE(item("waitingBlock")->isVisible());
    EXPECT_FALSE(item("providerButtons")->isVisible());
    EXPECT_EQ(item("waitingText")->property("text").toString(), u"Finish signing in with Google in your browser"_s);

    LogTail log;
    fake.google({.ok = true, .email = u"ada@example.com"_s, .name = u"Ada"_s});
    EXPECT_TRUE(logins.empty());  // taken on the main loop, not inside the provider's call
    settle();
    EXPECT_EQ(logins, (std::vector<QString>{u"ada@example.com|Ada"_s}));
    EXPECT_TRUE(guestMarkerAtLogin);
    EXPECT_EQ(finishes, (std::vector<bool>{true}));
    EXPECT_FALSE(guestMarkerAtFinish);
    EXPECT_TRUE(log.contains(u"[Murmo] Login success (Google): ada@example.com"_s));
    EXPECT_EQ(controller->window(), nullptr);
    // No other window is open here, so the policy falls back; the Escape test keeps a second
    // window open and expects Regular instead.
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::Accessory);

    // The same provider answering again changes nothing.
    fake.google({.ok = true, .email = u"x@y"_s});
    settle();
    EXPECT_EQ(finishes.size(), 1u);
}

TEST_F(SignInWindowTest, EscapeFinishesFalseOnceCancelsBothFlowsAndIgnoresLateResults)
{
    QWindow other;  // a titled window of ours that stays open
    other.show();
    show();
    controller->model()->startAppleSignIn();
    view->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    // The key goes to the active window, hence the wait before it. The finish is checked without
    // settle(), so it has to happen during the key press.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(finishes, (std::vector<bool>{false}));
    // Only Apple's flow was started, yet leaving the window cancels both.
    EXPECT_EQ(fake.googleCancels, 1);
    EXPECT_EQ(fake.appleCancels, 1);
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::Regular);

    LogTail log;
    fake.apple({.ok = true, .email = u"late@example.com"_s});
    settle();
    EXPECT_TRUE(logins.empty());
    EXPECT_EQ(finishes.size(), 1u);
    EXPECT_FALSE(log.contains(u"Login success"_s));
}

TEST_F(SignInWindowTest, CloseButtonAndNotNowFinishFalseOnce)
{
    show();
    controller->model()->startGoogleSignIn();
    view->close();
    settle();
    EXPECT_EQ(finishes, (std::vector<bool>{false}));
    EXPECT_EQ(fake.googleCancels, 1);
    EXPECT_EQ(fake.appleCancels, 1);
    // A cancelled provider may still report its failure; the window has already finished and must
    // not finish again.
    fake.google({.ok = false, .errorDescription = u"Login cancelled"_s});
    settle();
    EXPECT_EQ(finishes.size(), 1u);

    // The second half starts from an empty list with a new window, and leaves by the link with no
    // sign-in under way.
    finishes.clear();
    show();
    click("notNowLink");
    settle();
    EXPECT_EQ(finishes, (std::vector<bool>{false}));
}

TEST_F(SignInWindowTest, FailureShowsTheErrorLineAndCancelShowsTheButtonsAgain)
{
    show();
    // The line is hidden by its opacity, which isVisible() does not reflect, so the opacity itself
    // is compared.
    EXPECT_EQ(item("errorLine")->opacity(), 0.0);

    click("appleButton");
    ASSERT_EQ(fake.appleStarts, 1);
    EXPECT_EQ(item("waitingText")->property("text").toString(), u"Finish signing in with Apple in your browser"_s);

    LogTail log;
    fake.apple({.ok = false, .errorDescription = u"Login timed out"_s});
    settle();
    EXPECT_TRUE(log.contains(u"[Murmo] Apple login failed: Login timed out"_s));
    EXPECT_EQ(item("errorLine")->property("text").toString(), u"Login timed out"_s);
    EXPECT_EQ(item("errorLine")->opacity(), 1.0);
    EXPECT_TRUE(item("providerButtons")->isVisible());

    // A new attempt clears the error; its "Cancel" brings the buttons back without one.
    click("googleButton");
    EXPECT_EQ(item("errorLine")->opacity(), 0.0);
    click("cancelLink");
    EXPECT_EQ(fake.googleCancels, 1);
    // Apple's attempt had already ended in its error, so "Cancel" stops only the Google flow that
    // is running.
    EXPECT_EQ(fake.appleCancels, 0);
    EXPECT_TRUE(item("providerButtons")->isVisible());
    // The window is still open here, but a success from the cancelled attempt must neither log in
    // nor finish.
    fake.google({.ok = true, .email = u"late@example.com"_s});
    settle();
    EXPECT_TRUE(logins.empty());
    EXPECT_TRUE(finishes.empty());
    EXPECT_EQ(item("errorLine")->opacity(), 0.0);
}
