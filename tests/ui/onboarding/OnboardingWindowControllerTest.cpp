// The onboarding window and its step flow on the offscreen platform: place, show and raise,
// the finish wrapper, the first step, the header and the step area's items.
#include "ActivationPolicy.h"
#include "Config.h"
#include "DoneStepViewModel.h"
#include "EmailCollectionStepViewModel.h"
#include "LanguageStepViewModel.h"
#include "NotificationCenter.h"
#include "OnboardingState.h"
#include "OnboardingSteps.h"
#include "OnboardingViewModel.h"
#include "OnboardingWindowController.h"
#include "PermissionsStepViewModel.h"
#include "TestEnvironment.h"

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Services that reach nothing outside the test: no keyring, no backend request.
OnboardingServices quietServices()
{
    OnboardingServices services;
    services.config = []() -> Config & { return Config::shared(); };
    services.post = [](const QString &name) { NotificationCenter::shared().post(name); };
    services.keychainLoad = [](const QString &) { return std::optional<QString>(); };
    services.keychainSave = [](const QString &, const QString &) {};
    services.runInBackground = [](std::function<void()>) {};
    return services;
}

OnboardingWindowController::Params params(std::vector<QString> *log = nullptr)
{
    return {.services = quietServices(),
            .primaryScreen = [] { return std::optional<QRect>(QRect(0, 0, 1440, 900)); },
            .quit = [log] {
                if (log)
                    log->push_back(u"quit"_s);
            }};
}

QQuickItem *item(QQuickWindow *window, const char *name)
{
    QQuickItem *found = window ? window->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
    EXPECT_TRUE(found) << name;
    return found;
}

QQuickItem *stepItem(QQuickWindow *window)
{
    QQuickItem *view = window ? window->findChild<QQuickItem *>(u"onboardingView"_s) : nullptr;
    return view ? view->property("currentStepItem").value<QQuickItem *>() : nullptr;
}

// The holder that slides a step's item in and out.
QQuickItem *holderOf(QQuickItem *step)
{
    QQuickItem *holder = step;
    while (holder && holder->objectName() != u"stepHolder"_s)
        holder = holder->parentItem();
    return holder;
}

// Runs the event loop, deferred deletions included, until `object` is gone.
bool waitUntilGone(const QPointer<QObject> &object)
{
    return TestEnvironment::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return object.isNull();
    });
}

TEST(OnboardingWindowControllerTest, CentredInTheAvailableAreaAndNeverPastIt)
{
    const struct { QRect screen; QRect window; } rows[] = {
        {{0, 0, 1440, 900}, {440, 90, 560, 720}},
        {{1920, 0, 1440, 900}, {2360, 90, 560, 720}},
        // A 768 px screen under a 32 px top panel: the window stays below the panel.
        {{0, 32, 1366, 736}, {403, 40, 560, 720}},
        // Lower than the window (1024 x 600 with a 27 px panel): as high as the area.
        {{0, 27, 1024, 573}, {232, 27, 560, 573}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(OnboardingWindowController::windowGeometry(row.screen), row.window) << row.screen.x();
}

TEST(OnboardingWindowControllerTest, ShowsAFramelessWindowAndOnlyRaisesItWhileVisible)
{
    OnboardingWindowController controller(params());
    int firstFinish = 0, secondFinish = 0;
    controller.show(0, false, true, {}, [&] { ++firstFinish; });
    QQuickWindow *window = controller.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), QRect(440, 90, 560, 720));
    EXPECT_TRUE(window->flags() & Qt::FramelessWindowHint);
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::Regular);
    EXPECT_EQ(controller.model()->state()->step(), 1);

    // A second show keeps the running flow: its step, flags and callbacks.
    controller.model()->state()->setStep(2);
    controller.show(5, true, true, {}, [&] { ++secondFinish; });
    EXPECT_EQ(controller.window(), window);
    EXPECT_EQ(controller.model()->state()->step(), 2);
    EXPECT_FALSE(controller.model()->state()->voiceProfileOnly());
    controller.model()->state()->finish();
    EXPECT_EQ(firstFinish, 1);
    EXPECT_EQ(secondFinish, 0);
}

TEST(OnboardingWindowControllerTest, FinishHidesForgetsGoesAccessoryThenCallsTheCallerOnce)
{
    OnboardingWindowController controller(params());
    std::vector<QString> log;
    controller.show(0, false, false, {}, [&] {
        log.push_back(u"caller: window %1, %2, %3"_s.arg(
            controller.window() ? u"kept"_s : u"forgotten"_s,
            ActivationPolicy::current() == ActivationPolicy::Policy::Accessory ? u"accessory"_s : u"regular"_s,
            u"done"_s));
    });
    QPointer<QQuickWindow> window = controller.window();
    ASSERT_TRUE(window);
    QObject::connect(window, &QWindow::visibleChanged, [&](bool visible) {
        if (!visible)
            log.push_back(u"hidden"_s);
    });
    OnboardingState *state = controller.model()->state();
    state->finish();
    state->finish(); // a double click on a leaving step
    EXPECT_EQ(log, (std::vector<QString>{u"hidden"_s, u"caller: window forgotten, accessory, done"_s}));
    EXPECT_TRUE(waitUntilGone(window.data()));

    // The next show builds a fresh window and state.
    controller.show(0, false, false, {}, [] {});
    ASSERT_TRUE(controller.window());
    EXPECT_EQ(controller.model()->state()->step(), 0);
}

TEST(OnboardingWindowControllerTest, NoPrimaryScreenShowsNothing)
{
    auto p = params();
    p.primaryScreen = [] { return std::optional<QRect>(); };
    OnboardingWindowController controller(p);
    controller.show(0, false, false, {}, [] { ADD_FAILURE() << "no finish without a window"; });
    EXPECT_EQ(controller.window(), nullptr);
}

TEST(OnboardingWindowControllerTest, AWindowManagerCloseQuitsAFirstRunAndCancelsAVoiceProfileRun)
{
    std::vector<QString> log;
    OnboardingWindowController controller(params(&log));
    controller.show(0, false, false, {}, [&] { log.push_back(u"finish"_s); });
    controller.window()->close();
    EXPECT_EQ(log, (std::vector<QString>{u"quit"_s}));

    OnboardingWindowController settings(params(&log));
    log.clear();
    settings.show(5, true, true, {}, [&] { log.push_back(u"finish"_s); });
    settings.window()->close();
    EXPECT_EQ(log, (std::vector<QString>{u"finish"_s}));
    EXPECT_EQ(settings.window(), nullptr);
}

TEST(OnboardingStateTest, FirstStepAndDirection)
{
    const struct { int initial; bool skipLogin; int first; } rows[] = {
        {0, false, 0}, {0, true, 1}, {5, false, 5}, {5, true, 5}, {1, false, 1}, {-1, true, 1},
    };
    for (const auto &row : rows) {
        OnboardingState state({.skipLogin = row.skipLogin});
        state.applyInitialStep(row.initial);
        EXPECT_EQ(state.step(), row.first) << row.initial << row.skipLogin;
        EXPECT_FALSE(state.movingBack()) << row.initial << row.skipLogin;
    }

    // A stepChanged handler already sees the direction of the move it reports.
    OnboardingState state({});
    std::vector<std::pair<int, bool>> seen;
    QObject::connect(&state, &OnboardingState::stepChanged, [&] { seen.emplace_back(state.step(), state.movingBack()); });
    state.setStep(2);
    state.setStep(1);
    state.setStep(4);
    state.setStep(4); // the same step: nothing happens
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{2, false}, {1, true}, {4, false}}));
}

TEST(OnboardingViewTest, HeaderDotsAndBackTargetsPerStep)
{
    const struct { int step; bool voiceOnly; bool header; int dot; int back; } rows[] = {
        {0, false, false, -1, -1}, {1, false, true, 0, -1}, {2, false, true, 1, 1},  {3, false, false, -1, -1},
        {4, false, true, 2, 2},    {5, false, false, -1, -1}, {6, false, true, 3, 4}, {7, false, true, 4, 6},
        {8, false, false, -1, -1}, {9, false, false, -1, -1}, {10, false, false, -1, -1}, {11, false, false, -1, -1},
        {12, false, false, -1, -1}, {6, true, false, 3, -1}, {7, true, false, 4, -1},
    };
    OnboardingWindowController controller(params());
    controller.show(1, false, false, {}, [] {});
    OnboardingViewModel *plain = controller.model();
    OnboardingWindowController settings(params());
    settings.show(5, true, true, {}, [] {});
    OnboardingViewModel *voiceOnly = settings.model();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.step);
        OnboardingViewModel *model = row.voiceOnly ? voiceOnly : plain;
        QQuickWindow *window = row.voiceOnly ? settings.window() : controller.window();
        QQuickItem *before = stepItem(window);
        model->state()->setStep(row.step);
        EXPECT_EQ(model->headerVisible(), row.header);
        EXPECT_EQ(model->dotIndex(), row.dot);
        EXPECT_EQ(model->backTarget(), row.back);
        // The view shows what the model says, and a step file for every numbered step.
        EXPECT_EQ(item(window, "onboardingHeader")->isVisible(), row.header);
        EXPECT_EQ(item(window, "backButton")->isVisible(), row.header && row.back >= 0);
        if (row.header)
            EXPECT_EQ(item(window, "stepDots")->property("current").toInt(), row.dot);
        const bool hasView = !OnboardingSteps::qmlFile(row.step).isEmpty();
        EXPECT_EQ(hasView, row.step <= 11 && row.step != 3 && row.step != 9);
        // A step's item comes once it is built, between frames.
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            QQuickItem *shown = stepItem(window);
            return hasView ? shown && shown != before : !shown;
        }));
    }
}

TEST(OnboardingViewTest, BackSlidesInFromTheLeftAndEveryVisitGetsAFreshItem)
{
    OnboardingWindowController controller(params());
    controller.show(4, false, true, {}, [] {});
    QQuickWindow *window = controller.window();
    OnboardingState *state = controller.model()->state();
    QPointer<QQuickItem> firstVisit = stepItem(window);
    ASSERT_TRUE(firstVisit);
    QPointer<QObject> firstPage = firstVisit->property("page").value<QObject *>();
    EXPECT_TRUE(qobject_cast<PermissionsStepViewModel *>(firstPage));

    QQuickItem *back = item(window, "backButton");
    ASSERT_TRUE(back);
    QMetaObject::invokeMethod(back, "clicked");
    EXPECT_EQ(state->step(), 2);
    EXPECT_TRUE(state->movingBack());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return stepItem(window) && stepItem(window) != firstVisit; }));
    QQuickItem *holder = holderOf(stepItem(window));
    ASSERT_TRUE(holder);
    EXPECT_LT(holder->x(), 0); // coming in from the left

    QQuickItem *language = stepItem(window);
    state->setStep(4);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return stepItem(window) != language; }));
    QPointer<QQuickItem> secondVisit = stepItem(window);
    EXPECT_TRUE(secondVisit);
    EXPECT_NE(secondVisit.data(), firstVisit.data());
    EXPECT_GT(holderOf(secondVisit)->x(), 0); // coming in from the right
    // The left step fades out and goes.
    EXPECT_TRUE(waitUntilGone(firstVisit.data()));
    EXPECT_TRUE(waitUntilGone(firstPage)); // its view model goes with it
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return holderOf(secondVisit)->x() == 0; }));
}

// The window's model makes each step's view model; one no step item took (the step moved on
// before it was shown) goes as the step changes, and a step without one has none.
TEST(OnboardingViewTest, AStepPageNoItemTookGoesWithTheStep)
{
    OnboardingViewModel model({.services = params().services});
    model.start(4);
    QPointer<QObject> permissions = model.stepPage();
    ASSERT_TRUE(qobject_cast<PermissionsStepViewModel *>(permissions));
    EXPECT_EQ(model.stepPage(), permissions.data()); // one per visit, not per read
    model.state()->setStep(8);
    EXPECT_FALSE(permissions);
    EXPECT_EQ(model.stepPage(), nullptr); // the features step has none
    model.state()->setStep(11);
    QObject kept;
    QPointer<QObject> done = model.stepPage();
    model.keepStepPageWith(&kept);
    model.state()->setStep(10);
    EXPECT_TRUE(done);
    EXPECT_EQ(done->parent(), &kept);
}

TEST(OnboardingViewTest, AWindowShownAtALaterStepBuildsThatStepAloneAndQuickMovesEndOnTheLast)
{
    OnboardingWindowController controller(params());
    controller.show(8, false, true, {}, [] {});
    QQuickWindow *window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    OnboardingState *state = controller.model()->state();
    QPointer<QQuickItem> features = stepItem(window);
    ASSERT_TRUE(features);
    // Only the first step was built: no other step's item is on its way out.
    EXPECT_EQ(window->findChildren<QQuickItem *>(u"stepHolder"_s).size(), 1);

    // Two moves in a row: the last one's step stays, every other item goes.
    state->setStep(10);
    state->setStep(11);
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        QQuickItem *shown = stepItem(window);
        return shown && shown != features && shown->findChild<QQuickItem *>(u"startDictating"_s);
    }));
    EXPECT_TRUE(waitUntilGone(features.data()));
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window->findChildren<QQuickItem *>(u"stepHolder"_s).size() == 1;
    }));
    EXPECT_EQ(window->findChild<QQuickItem *>(u"emailField"_s), nullptr);
}

TEST(OnboardingViewTest, StepsAheadLoadWithoutBeingMadeAndThenShowAsBefore)
{
    const struct { int step; bool voiceOnly; QList<int> ahead; } rows[] = {
        {0, false, {1, 2, 4, 5, 6, 7, 8, 10, 11}}, {2, false, {4, 5, 6, 7, 8, 10, 11}},
        {8, false, {10, 11}}, {11, false, {}}, {5, true, {6, 7}}, {7, true, {}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(OnboardingSteps::stepsAhead(row.step, row.voiceOnly), row.ahead) << row.step;

    // An address is known, so the contact e-mail step leaves as soon as it appears: loading it
    // ahead must not make it appear.
    auto p = params();
    p.services.keychainLoad = [](const QString &key) {
        return key == u"contact_email"_s ? std::optional<QString>(u"someone@example.com"_s) : std::nullopt;
    };
    OnboardingWindowController controller(p);
    controller.show(8, false, true, {}, [] {});
    QQuickWindow *window = controller.window();
    OnboardingState *state = controller.model()->state();
    QQuickItem *stepArea = item(window, "stepArea");
    ASSERT_TRUE(stepArea);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return stepArea->property("loadsAhead").toInt() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(state->step(), 8);
    EXPECT_EQ(window->findChildren<QQuickItem *>(u"stepHolder"_s).size(), 1);
    EXPECT_EQ(window->findChild<EmailCollectionStepViewModel *>(), nullptr);
    EXPECT_EQ(window->findChild<DoneStepViewModel *>(), nullptr);

    // The loaded steps come as before: a fresh item and view model at the visit, which skips.
    state->setStep(10);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return state->step() == 11; })); // the keyring answers on a task
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        QQuickItem *shown = stepItem(window);
        return shown && shown->findChild<QQuickItem *>(u"startDictating"_s)
            && shown->property("page").value<DoneStepViewModel *>();
    }));
}

TEST(OnboardingViewTest, TheLanguageStepLoadsAheadWithItsFontsAndShowsAsBefore)
{
    OnboardingWindowController controller(params());
    controller.show(1, false, true, {}, [] {});
    QQuickWindow *window = controller.window();
    QQuickItem *stepArea = item(window, "stepArea");
    ASSERT_TRUE(stepArea);
    // The next two steps (2 and 4) and the language names' fonts, laid out on the task pool
    // and then on the main thread.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return stepArea->property("loadsAhead").toInt() == 2; }));
    QTest::qWait(100);
    EXPECT_EQ(window->findChild<LanguageStepViewModel *>(), nullptr);
    EXPECT_EQ(window->findChild<PermissionsStepViewModel *>(), nullptr);

    controller.model()->state()->setStep(2);
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        QQuickItem *shown = stepItem(window);
        QQuickItem *grid = shown ? shown->findChild<QQuickItem *>(u"languageGrid"_s) : nullptr;
        return grid && grid->property("count").toInt() == 19
            && shown->property("page").value<LanguageStepViewModel *>();
    }));
}

// Every item of the window, its scene's tree walked.
QList<QQuickItem *> allItems(QQuickWindow *window)
{
    QList<QQuickItem *> items{window->contentItem()};
    for (qsizetype i = 0; i < items.size(); ++i)
        items += items[i]->childItems();
    return items;
}

// Coming back to the language step shows the language in effect as chosen, in sight and to a
// screen reader, however far down the list it is; a code no card has checks none.
TEST(OnboardingViewTest, TheLanguageStepShowsTheLanguageInEffect)
{
    const struct { const char *stored; const char *checked; } rows[] = {
        {"ca", "language_ca"},      // the last card, below the first screen of the list
        {"auto", "autoDetectCard"}, // the default, in effect until a language is picked
        {"fi", nullptr},            // no card
    };
    for (const auto &row : rows) {
        Config::shared().setLanguage(QString::fromLatin1(row.stored));
        OnboardingWindowController controller(params());
        controller.show(2, false, true, {}, [] {});
        QQuickWindow *window = controller.window();
        QQuickItem *grid = nullptr;
        // The step shown and its cards in view built (between frames).
        QList<QQuickItem *> cards, checked;
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            QQuickItem *shown = stepItem(window);
            grid = shown ? shown->findChild<QQuickItem *>(u"languageGrid"_s) : nullptr;
            cards.clear();
            checked.clear();
            for (QQuickItem *item : allItems(window)) {
                if (item->objectName().startsWith(u"language_"_s) || item->objectName() == u"autoDetectCard"_s) {
                    cards.append(item);
                    if (item->property("isSelected").toBool())
                        checked.append(item);
                }
            }
            return grid && cards.size() >= 8 && (!row.checked || !checked.isEmpty());
        })) << row.stored << ": " << cards.size() << " cards";
        if (!row.checked) {
            EXPECT_TRUE(checked.isEmpty()) << row.stored;
            continue;
        }
        ASSERT_EQ(checked.size(), 1) << row.stored;
        QQuickItem *card = checked.first();
        EXPECT_EQ(card->objectName(), QLatin1String(row.checked));
        QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(card);
        ASSERT_TRUE(heard);
        EXPECT_TRUE(heard->state().checked) << row.stored;
        // Whole in the list's view (Auto-detect, above the list, in the window), once settled.
        QQuickItem *around = card->objectName() == u"autoDetectCard"_s ? window->contentItem() : grid;
        const QRectF view = around->mapRectToScene(QRectF(0, 0, around->width(), around->height()));
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            return view.contains(card->mapRectToScene(QRectF(0, 0, card->width(), card->height())));
        })) << row.stored;
    }
}

} // namespace
