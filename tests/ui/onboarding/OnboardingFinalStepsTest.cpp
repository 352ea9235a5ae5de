// The contact e-mail and done steps: their view models over a keyring in memory and a backend
// on the fake server, and their QML in the onboarding window, offscreen.
#include "QuickItems.h"
#include "Config.h"
#include "DoneStepViewModel.h"
#include "EmailCollectionStepViewModel.h"
#include "LogTail.h"
#include "OnboardingMarkers.h"
#include "OnboardingState.h"
#include "OnboardingTestBackend.h"
#include "OnboardingWindowController.h"
#include "QmlWarnings.h"
#include "ProfessionData.h"
#include "TestEnvironment.h"
#include "Tasks.h"
#include "RegrantView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(EmailCollectionStepViewModelTest, AcceptsOnlyAddressesWithOneAtAndADottedDomain)
{
    const struct { const char *typed; const char *accepted; } rows[] = {
        {" A@B.CO ", "a@b.co"},
        {"\tname.surname@mail.example.org\n", "name.surname@mail.example.org"},
        {"ab", ""},
        {"a@b", ""},
        {"a.b", ""},
        {"@.", ""},
        {"a b@c.d", ""},
        {"@b.co", ""},
        {"a@.co", ""},
        {"a@b.", ""},
        {"a@.b.c", ""},
        {"a@b..c", ""},
        {"a@b.c.", ""},
        {"a@sub.b.c", "a@sub.b.c"},
        {"a@@b.co", ""},
        {"a@b@c.co", ""},
        {"", ""},
    };
    for (const auto &row : rows)
        EXPECT_EQ(EmailCollectionStepViewModel::acceptedAddress(QString::fromUtf8(row.typed)),
                  QString::fromUtf8(row.accepted))
            << row.typed;
}

TEST(EmailCollectionStepViewModelTest, SubmitStoresSendsAndMovesOnSkipStoresNothing)
{
    OnboardingTestBackend backend;
    const OnboardingServices services = backend.services();
    OnboardingState state({});
    state.setStep(10);
    EmailCollectionStepViewModel model(&state, services);

    for (const char *refused : {"ab", "a@b", "a.b", "@.", "a b@c.d"}) {
        model.setEmail(QString::fromUtf8(refused));
        model.submit();
        EXPECT_EQ(model.errorMessage(), u"Please enter a valid email"_s) << refused;
        EXPECT_EQ(model.email(), QString::fromUtf8(refused)) << refused; // kept as typed
        EXPECT_EQ(state.step(), 10) << refused;
    }
    EXPECT_TRUE(backend.keyring.isEmpty());

    LogTail log;
    model.setEmail(u" A@B.CO "_s);
    model.submit();
    EXPECT_EQ(model.errorMessage(), QString());
    EXPECT_EQ(state.step(), 11); // at once: the keyring is asked on a task
    backend.runBackgroundWork();
    EXPECT_EQ(backend.keyring.value(u"contact_email"_s), u"a@b.co"_s);
    EXPECT_EQ(log.count(u"[Murmo] Collected contact email"_s), 1);
    const auto sent = backend.server.requests("POST", "/api/v1/contact-email");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"email":"a@b.co"})");

    OnboardingTestBackend other;
    OnboardingState skipped({});
    skipped.setStep(10);
    EmailCollectionStepViewModel skipping(&skipped, other.services());
    skipping.setEmail(u"x@y.zz"_s);
    skipping.skip();
    EXPECT_EQ(skipped.step(), 11);
    EXPECT_TRUE(other.keyring.isEmpty());
    EXPECT_TRUE(other.pending.empty());
}

// A keyring that does not keep the address (locked, gone): the step has moved on all the same,
// and the address is not reported as collected.
TEST(EmailCollectionStepViewModelTest, AnAddressTheKeyringDidNotKeepIsNotCollected)
{
    OnboardingTestBackend backend;
    OnboardingServices services = backend.services();
    services.keychainSave = [](const QString &, const QString &) {}; // the save failed
    OnboardingState state({});
    state.setStep(10);
    EmailCollectionStepViewModel model(&state, services);
    LogTail log;
    model.setEmail(u"a@b.co"_s);
    model.submit();
    EXPECT_EQ(state.step(), 11);
    backend.runBackgroundWork();
    EXPECT_FALSE(log.contains(u"Collected contact email"_s)) << log.text().toStdString();
    EXPECT_TRUE(log.contains(u"[Murmo] ERROR: Contact email not kept"_s)) << log.text().toStdString();
}

TEST(EmailCollectionStepViewModelTest, SkipsItselfWhenAnAddressIsKnown)
{
    const struct { const char *name; const char *contact; const char *account; bool skips; } rows[] = {
        {"nothing stored", nullptr, nullptr, false},
        {"a stored contact address", "me@home.org", nullptr, true},
        {"an account address", nullptr, "me@gmail.com", true},
        {"a private-relay account address", nullptr, "x1y2@privaterelay.appleid.com", false},
        {"an empty account address", nullptr, "", false},
        {"a contact address beside a relay one", "me@home.org", "x@privaterelay.appleid.com", true},
    };
    for (const auto &row : rows) {
        OnboardingTestBackend backend;
        if (row.contact)
            backend.keyring.insert(u"contact_email"_s, QString::fromUtf8(row.contact));
        if (row.account)
            backend.keyring.insert(u"google_user_email"_s, QString::fromUtf8(row.account));
        const OnboardingServices services = backend.services();
        OnboardingState state({});
        state.setStep(10);
        EmailCollectionStepViewModel model(&state, services);
        model.appear();
        EXPECT_EQ(state.step(), 10) << row.name; // the keyring answers on a task
        Tasks::waitForAll();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(state.step(), row.skips ? 11 : 10) << row.name;
    }
}

TEST(DoneStepViewModelTest, StartDictatingWritesTheMarkersThenSyncsAndFinishes)
{
    QDir(TestEnvironment::home() + u"/.murmo"_s).removeRecursively();
    ASSERT_TRUE(needsOnboarding()); // a new installation: the run is started
    OnboardingTestBackend backend;
    const OnboardingServices services = backend.services();
    bool onboardedAtFinish = false, runOpenAtFinish = true;
    int finishes = 0;
    OnboardingState state({.onFinish = [&] {
        ++finishes;
        onboardedAtFinish = QFile::exists(onboardedFlagPath());
        runOpenAtFinish = QFile::exists(onboardingStartedPath());
    }});
    Config::shared().setHotkey(u"ctrl_l"_s);
    Config::shared().setProfession(u"other"_s);
    DoneStepViewModel model(&state, services);
    EXPECT_EQ(model.hotkeyLabel(), u"control"_s);

    model.finish();
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(onboardedAtFinish);
    EXPECT_FALSE(runOpenAtFinish);
    EXPECT_FALSE(needsOnboarding());
    backend.runBackgroundWork();
    EXPECT_EQ(backend.server.requests("POST", "/api/v1/profile").size(), 1u);
}

// The renaming prompt is for an earlier run's data: a new installation's first run records it
// as handled; a run over existing data (a sign-out's, an interrupted upgrade's) leaves it.
TEST(DoneStepViewModelTest, OnlyANewInstallationsRunRecordsTheRenamingAsHandled)
{
    for (const bool newInstallation : {true, false}) {
        SCOPED_TRACE(newInstallation ? "new installation" : "earlier data");
        QDir(TestEnvironment::home() + u"/.murmo"_s).removeRecursively();
        if (!newInstallation)
            writeOnboardedFlag();
        needsOnboarding();
        OnboardingTestBackend backend;
        const OnboardingServices services = backend.services();
        OnboardingState state({});
        DoneStepViewModel model(&state, services);
        model.finish();
        EXPECT_EQ(QFile::exists(RegrantView::markerPath()), newInstallation);
    }
}

TEST(DoneStepViewModelTest, AtMostThreeTipsOfTheProfession)
{
    OnboardingTestBackend backend;
    const OnboardingServices services = backend.services();
    OnboardingState state({});
    for (const QString &profession : {u"other"_s, u"doctor"_s, u"developer"_s}) {
        Config::shared().setProfession(profession);
        const auto all = ProfessionData::forProfession(profession).tips;
        DoneStepViewModel model(&state, services);
        ASSERT_EQ(model.tips().size(), std::min<qsizetype>(all.size(), 3)) << qPrintable(profession);
        for (qsizetype i = 0; i < model.tips().size(); ++i) {
            const QVariantMap tip = model.tips()[i].toMap();
            EXPECT_EQ(tip.value(u"title"_s).toString(), all[i].title);
            EXPECT_EQ(tip.value(u"desc"_s).toString(), all[i].desc);
        }
    }
    Config::shared().setHotkey(u"cmd_r"_s);
    EXPECT_EQ(DoneStepViewModel(&state, services).hotkeyLabel(), u"super"_s);
    Config::shared().setHotkey(u"ctrl_l"_s);
}


// The three steps in the window: the features' Continue, the e-mail form, Done.
class FinalStepsWindowTest : public ::testing::Test
{
protected:
    void show(int step)
    {
        controller = std::make_unique<OnboardingWindowController>(OnboardingWindowController::Params{
            .services = backend.services(),
            .primaryScreen = [] { return std::optional<QRect>(QRect(0, 0, 1440, 900)); },
            .quit = [] {}});
        controller->show(step, false, true, {}, [this] { ++finishes; });
        window = controller->window();
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    QQuickItem *item(const char *name)
    {
        QQuickItem *found = nullptr;
        // Views make their delegates when they lay out, in the next polish.
        TestEnvironment::waitFor([&] {
            QQuickItem *view = window->findChild<QQuickItem *>(u"onboardingView"_s);
            QQuickItem *step = view ? view->property("currentStepItem").value<QQuickItem *>() : nullptr;
            found = step ? findItem(step, QLatin1String(name)) : nullptr;
            return found != nullptr;
        });
        EXPECT_TRUE(found) << name;
        return found;
    }
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        ASSERT_TRUE(target);
        // Past every reveal, so the item is where it is drawn.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return target->opacity() > 0 && target->isVisible(); }));
        QTest::qWait(900);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.data(), Qt::LeftButton, {}, centre.toPoint());
    }
    int step() const { return controller->model()->state()->step(); }
    void type(const char *text)
    {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(window.data(), *c);
    }

    OnboardingTestBackend backend;
    std::unique_ptr<OnboardingWindowController> controller;
    QPointer<QQuickWindow> window;
    int finishes = 0;
};

TEST_F(FinalStepsWindowTest, FeaturesContinueLeadsToTheContactStep)
{
    show(8);
    click("featuresContinue");
    EXPECT_EQ(step(), 10);
    EXPECT_FALSE(controller->model()->state()->movingBack());
}

TEST_F(FinalStepsWindowTest, TheContactFormRefusesThenStoresAndTheKnownAddressSkipsIt)
{
    show(10);
    QQuickItem *field = item("emailField");
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    type("a@b");
    QTest::keyClick(window.data(), Qt::Key_Return);
    EXPECT_EQ(item("emailError")->property("text").toString(), u"Please enter a valid email"_s);
    EXPECT_TRUE(item("emailError")->isVisible());
    type(".CO");
    click("emailContinue");
    EXPECT_EQ(step(), 11);
    backend.runBackgroundWork();
    EXPECT_EQ(backend.keyring.value(u"contact_email"_s), u"a@b.co"_s);

    // The next run finds the address and never stays on the step.
    controller->model()->state()->finish();
    show(10);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return step() == 11; }));
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        QQuickItem *view = window->findChild<QQuickItem *>(u"onboardingView"_s);
        QQuickItem *shown = view->property("currentStepItem").value<QQuickItem *>();
        return shown && shown->findChild<QQuickItem *>(u"startDictating"_s);
    }));
}

TEST_F(FinalStepsWindowTest, StartDictatingEndsTheRunOnceUnderADoubleClick)
{
    show(11);
    QQuickItem *start = item("startDictating");
    ASSERT_TRUE(start);
    QMetaObject::invokeMethod(start, "clicked");
    QMetaObject::invokeMethod(start, "clicked");
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(QFile::exists(onboardedFlagPath()));
    EXPECT_EQ(controller->window(), nullptr);
}

TEST_F(FinalStepsWindowTest, LanguageSearchShowsNoMatchAndTheKeyboardChooses)
{
    // The search drops cards the grid may still be building: quietly.
    QmlWarnings warnings;
    show(2);
    QQuickItem *search = item("languageSearch");
    ASSERT_TRUE(search);
    search->forceActiveFocus();
    type("zh");
    EXPECT_TRUE(item("noMatch")->isVisible());
    QTest::keyClick(window.data(), Qt::Key_Backspace);
    QTest::keyClick(window.data(), Qt::Key_Backspace);
    type("svenska");
    EXPECT_FALSE(item("noMatch")->isVisible());
    QQuickItem *grid = item("languageGrid");
    EXPECT_EQ(grid->property("count").toInt(), 1);

    // Tab from the field to the one card, Enter chooses it. Tab gives the keyboard to the grid's
    // current card, which is the Swedish one once the grid has laid out its filtered rows.
    QQuickItem *swedish = item("language_sv");
    ASSERT_TRUE(swedish);
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        auto *current = grid->property("currentItem").value<QQuickItem *>();
        return current && current->isAncestorOf(swedish);
    }));
    QTest::keyClick(window.data(), Qt::Key_Tab);
    EXPECT_TRUE(swedish->hasActiveFocus());
    QTest::keyClick(window.data(), Qt::Key_Return);
    EXPECT_EQ(Config::shared().language(), u"sv"_s);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return step() == 4; }));
    EXPECT_EQ(warnings.lines, QStringList());
}

// The grid's cards, built in the window's idle time, are there in every window: also in a window
// shown again while the one before still awaits its deletion (the engine's incubation controller
// moves to the new window).
TEST_F(FinalStepsWindowTest, LanguageCardsAreBuiltInEveryWindow)
{
    // The list at its top: it starts at the language in effect, and a test before may have
    // chosen one further down.
    Config::shared().setLanguage(u"auto"_s);
    show(2);
    for (int run = 0; run < 2; ++run) {
        QQuickItem *english = item("language_en");
        ASSERT_TRUE(english) << "window " << run;
        QQuickItem *loader = english->parentItem();
        ASSERT_TRUE(loader);
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return loader->property("status").toInt() == 1; })) // Ready
            << "window " << run;
        EXPECT_EQ(english->width(), item("languageGrid")->property("cellWidth").toReal() - 5);
        if (run == 0) {
            controller->model()->state()->finish(); // hidden, deleted later
            controller->show(2, false, true, {}, [] {});
            window = controller->window();
            ASSERT_TRUE(window);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        }
    }
}

} // namespace
