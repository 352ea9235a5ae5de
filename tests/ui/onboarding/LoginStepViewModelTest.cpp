// The login step's view model over providers the test answers itself: where each outcome
// leads, the texts of failures and cancels, the guest marker and a double click.
#include "GuestMode.h"
#include "LogTail.h"
#include "LoginStepViewModel.h"
#include "OnboardingMarkers.h"
#include "OnboardingState.h"
#include "OnboardingTestBackend.h"
#include "TestEnvironment.h"
#include "Config.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Drives the login step's view model with sign-ins that finish only when the test says so.
// FakeSignIn keeps the completion the model hands over, and the test calls it later with a result;
// a cancel is merely counted. The fixture puts these providers into the services, and make()
// builds a state whose callbacks and step changes go into one list of events, in the order they
// happen. Results take effect after a queued hop and a pause, so settle() comes between an answer
// and its checks. Markers that should count must be on disk before make().
struct FakeSignIn
{
    // Filled when a sign-in starts and replaced by the next one of the same provider, so a test
    // must start a sign-in before it calls the completion.
    SignInProviders::Completion google, apple;
    int googleCancels = 0, appleCancels = 0;
    SignInProviders providers()
    {
        // The lambdas hold a pointer to this fake, so it has to outlive the services they are put
        // into. Cancelling does not call the completion: a test that wants the provider's own
        // ending delivers it by hand.
        return {.googleSignIn = [this](SignInProviders::Completion c) { google = std::move(c); },
                .googleCancel = [this] { ++googleCancels; },
                .appleSignIn = [this](SignInProviders::Completion c) { apple = std::move(c); },
                .appleCancel = [this] { ++appleCancels; }};
    }
};

class LoginStepViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Markers are files that outlast a test; a guest or onboarded marker left by an earlier
        // one would change the result of the next.
        QDir(TestEnvironment::home() + u"/.murmo"_s).removeRecursively();
        services = backend.services();
        services.signIn = fake.providers();
    }
    std::unique_ptr<LoginStepViewModel> make()
    {
        state = std::make_unique<OnboardingState>(OnboardingState::Params{
            .onFinish = [this] { events.push_back(u"finish"_s); },
            .onLogin = [this](const QString &email, const QString &name) {
                events.push_back(u"login "_s + email + u"|"_s + name);
            }});
        QObject::connect(state.get(), &OnboardingState::stepChanged,
                         [this] { events.push_back(u"step "_s + QString::number(state->step())); });
        return std::make_unique<LoginStepViewModel>(state.get(), services);
    }
    // Runs the queued result hop and the 0.1 s pause.
    void settle() { TestEnvironment::waitFor([] { return false; }, std::chrono::milliseconds(300)); }

    OnboardingTestBackend backend;
    OnboardingServices services;
    FakeSignIn fake;
    std::unique_ptr<OnboardingState> state;
    std::vector<QString> events;
};

TEST_F(LoginStepViewModelTest, OutcomeFollowsTheMarkersAsTheStepAppeared)
{
    enum class Action { Google, Apple, Guest };
    // In the last row the started marker outweighs the onboarded flag: the user goes to step 1
    // instead of finishing.
    const struct { const char *name; bool onboarded; bool started; Action action; const char *end; } rows[] = {
        {"new user, Google", false, false, Action::Google, "step 1"},
        {"new user, guest", false, false, Action::Guest, "step 1"},
        {"returning user, Apple", true, false, Action::Apple, "finish"},
        {"returning user, guest", true, false, Action::Guest, "finish"},
        {"first run left after a Google sign-in", true, true, Action::Google, "step 1"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture, so the folder is emptied by hand for each; otherwise the
        // guest marker of the second row would fail the Apple row's check.
        SetUp();
        events.clear();
        if (row.onboarded)
            writeOnboardedFlag();
        if (row.started)
            TestEnvironment::writeFile(onboardingStartedPath(), "1");
        auto model = make();
        // Written or removed while the step shows: the decision was taken as it appeared.
        if (row.onboarded)
            QFile::remove(onboardedFlagPath());
        else
            writeOnboardedFlag();
        switch (row.action) {
        case Action::Google:
            model->signInWithGoogle();
            fake.google({.ok = true, .email = u"a@b.co"_s, .name = u"Ada"_s});
            break;
        case Action::Apple:
            model->signInWithApple();
            fake.apple({.ok = true, .email = u"a@b.co"_s, .name = u"Ada"_s});
            break;
        case Action::Guest:
            model->continueWithoutAccount();
            break;
        }
        settle();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), QString::fromLatin1(row.end));
        EXPECT_EQ(QFile::exists(guestMarkerPath()), row.action == Action::Guest);
        if (row.action == Action::Guest)
            EXPECT_EQ(TestEnvironment::readFile(guestMarkerPath()), "1");
        else
            EXPECT_EQ(events.front(), u"login a@b.co|Ada"_s);
    }
}

TEST_F(LoginStepViewModelTest, FailuresAndCancels)
{
    auto model = make();
    LogTail log;
    model->signInWithGoogle();
    EXPECT_TRUE(model->isLoading());
    EXPECT_EQ(model->waitingText(), u"Waiting for Google sign-in…"_s);
    // Loading ends with the call itself, before any completion has come.
    model->cancelSignIn();
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(fake.googleCancels, 1);
    fake.google({.ok = false, .errorDescription = u"Login cancelled"_s}); // the manager's own end
    settle();
    EXPECT_EQ(model->errorMessage(), u"Login cancelled"_s);
    EXPECT_TRUE(log.contains(u"[Murmo] Login failed: Login cancelled"_s));

    // A new sign-in clears the text; the Apple cancel ends without any.
    model->signInWithApple();
    EXPECT_EQ(model->errorMessage(), QString());
    EXPECT_EQ(model->waitingText(), u"Waiting for Apple sign-in…"_s);
    // No completion follows here, so the model has to leave the loading state by itself.
    model->cancelSignIn();
    settle();
    EXPECT_EQ(fake.appleCancels, 1);
    EXPECT_EQ(model->errorMessage(), QString());
    EXPECT_FALSE(model->isLoading());

    model->signInWithApple();
    fake.apple({.ok = false, .errorDescription = u"Login timed out"_s});
    settle();
    EXPECT_EQ(model->errorMessage(), u"Login timed out"_s);
    EXPECT_TRUE(log.contains(u"[Murmo] Apple login failed: Login timed out"_s));
    // Neither a failure nor a cancel reports a login or moves the step.
    EXPECT_TRUE(events.empty());
}

TEST_F(LoginStepViewModelTest, AnEmptyAppleAddressIsLoggedAsNoEmailAndStillReported)
{
    auto model = make();
    LogTail log;
    model->signInWithApple();
    fake.apple({.ok = true, .email = QString(), .name = u"Ada"_s});
    settle();
    EXPECT_TRUE(log.contains(u"[Murmo] Login success (Apple): (no email)"_s));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), u"login |Ada"_s);
}

TEST_F(LoginStepViewModelTest, ADoubleClickEndsOnceAndASignedInUserIsNeverMadeAGuest)
{
    auto model = make();
    model->signInWithGoogle();
    fake.google({.ok = true, .email = u"a@b.co"_s, .name = u"Ada"_s});
    settle();
    // After a success the choice is closed, so the two calls below must change nothing: no guest
    // marker, and still a single "step 1".
    EXPECT_FALSE(model->canChoose());
    model->continueWithoutAccount(); // a click that arrives while the step leaves
    model->signInWithGoogle();
    settle();
    EXPECT_FALSE(QFile::exists(guestMarkerPath()));
    EXPECT_EQ(std::count(events.begin(), events.end(), u"step 1"_s), 1);

    auto guest = make();
    events.clear();
    // Both calls come before settle(), so the second falls into the pause; comparing the whole
    // list rules out a login as well as a second step.
    guest->continueWithoutAccount();
    guest->continueWithoutAccount();
    settle();
    EXPECT_EQ(events, (std::vector<QString>{u"step 1"_s}));
}

TEST_F(LoginStepViewModelTest, AResultAfterTheStepIsGoneIsDropped)
{
    auto model = make();
    model->signInWithGoogle();
    // The fake still holds the completion and the state is still alive, so a result that got
    // through would show up in the events.
    model.reset();
    fake.google({.ok = true, .email = u"a@b.co"_s, .name = u"Ada"_s});
    settle();
    EXPECT_TRUE(events.empty());
}

TEST(LoginStepSubtitleTest, NamesTheHotkeysLabel)
{
    // Both cmd keys read "super", so cmd_r gives "Hold super and talk." The last row, f6, comes
    // out as "control".
    const struct { const char *hotkey; const char *label; } rows[] = {
        {"ctrl_l", "control"}, {"shift_l", "shift"}, {"cmd_l", "super"}, {"cmd_r", "super"},
        {"option_r", "alt"}, {"fn", "fn"}, {"f6", "control"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(LoginStepViewModel::subtitleFor(QString::fromLatin1(row.hotkey)),
                  u"Hold "_s + QString::fromLatin1(row.label)
                      + u" and talk. Your words appear in any app, three times faster than typing."_s)
            << row.hotkey;
}

} // namespace
