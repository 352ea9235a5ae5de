#include "NotificationCenter.h"
#include "Notifications.h"
#include "StoreLoad.h"
#include "Tasks.h"
#include "TestEnvironment.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

TEST(TasksTest, WorkRunsOffMainAndResultComesBackOnMain)
{
    QObject context;
    std::atomic<bool> workOnMain{true};
    bool thenOnMain = false;
    int result = 0;
    runTask([&] {
        workOnMain = Tasks::isMainThread();
        return 42;
    }, &context, [&](int value) {
        thenOnMain = Tasks::isMainThread();
        result = value;
    });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return result != 0; }));
    EXPECT_FALSE(workOnMain);
    EXPECT_TRUE(thenOnMain);
    EXPECT_EQ(result, 42);
}

TEST(TasksTest, ResultIsDroppedWhenContextIsGone)
{
    auto context = std::make_unique<QObject>();
    std::atomic<bool> release{false};
    bool called = false;
    runTask([&] {
        while (!release)
            QThread::msleep(1);
    }, context.get(), [&] { called = true; });
    context.reset();
    release = true;
    Tasks::waitForAll();
    TestEnvironment::waitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(called);
}

// The end of the program: long tasks see the stop flag and end early, and the shut-down
// returns once the pool is empty, the tasks they started meanwhile included.
TEST(TasksTest, ShutDownStopsLongTasksAndWaitsForThePool)
{
    std::atomic<bool> started{false}, stopped{false}, followUpRan{false};
    Tasks::run([&] {
        started = true;
        while (!Tasks::stopping())
            QThread::msleep(1);
        Tasks::run([&] {
            QThread::msleep(20);
            followUpRan = true;
        });
        stopped = true;
    });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return started.load(); }));
    EXPECT_FALSE(Tasks::stopping());
    EXPECT_TRUE(Tasks::shutDown(600'000));
    EXPECT_TRUE(Tasks::stopping());
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(followUpRan);
    Tasks::resetForTests();
    EXPECT_FALSE(Tasks::stopping());
}

TEST(TasksTest, AfterDelayRespectsItsContext)
{
    QObject kept;
    auto dropped = std::make_unique<QObject>();
    bool keptFired = false, droppedFired = false;
    afterDelay(20, &kept, [&] { keptFired = true; });
    afterDelay(20, dropped.get(), [&] { droppedFired = true; });
    dropped.reset();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return keptFired; }));
    TestEnvironment::waitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(droppedFired);
}

TEST(NotificationCenterTest, ObserversRunOnMainAndGoWithTheirContext)
{
    auto &center = NotificationCenter::shared();
    auto observer = std::make_unique<QObject>();
    QStringList received;
    bool onMain = false;
    center.addObserver(Notifications::hotkeyChanged, observer.get(), [&](const QVariant &object) {
        received.append(object.toString());
        onMain = Tasks::isMainThread();
    });

    center.post(Notifications::hotkeyChanged, u"cmd_l"_s);   // on main: delivered at once
    EXPECT_EQ(received, QStringList{u"cmd_l"_s});
    center.post(Notifications::micModeChanged);              // another name: not delivered

    std::thread worker([&] { center.post(Notifications::hotkeyChanged, u"fn"_s); });
    worker.join();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received.last(), u"fn"_s);
    EXPECT_TRUE(onMain);

    observer.reset();
    center.post(Notifications::hotkeyChanged, u"shift_l"_s);
    EXPECT_EQ(received.size(), 2);
}

// A store's load on a task: the main thread is never held by it, another thread that needs the
// contents waits for the load under way, and the load runs once, wherever it runs.
TEST(TasksTest, AStoreLoadHoldsOnlyThoseOffTheMainThread)
{
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    StoreLoad load([&] {
        ++runs;
        while (!release)
            QThread::msleep(1);
    });
    load.startInBackground();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return runs == 1; }));
    EXPECT_FALSE(load.readyOrWaitOffMain()); // the main thread goes on at once

    std::atomic<bool> waited{false};
    std::thread dictation([&] { waited = load.readyOrWaitOffMain() && load.loaded(); });
    QThread::msleep(50);
    EXPECT_FALSE(waited);
    release = true;
    dictation.join();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(load.readyOrWaitOffMain());
    load.ensure();
    load.startInBackground();
    Tasks::waitForAll();
    EXPECT_EQ(runs, 1);

    // Nobody began it: whoever needs it first runs it, the main thread too.
    StoreLoad unbegun([&] { ++runs; });
    unbegun.ensure();
    EXPECT_TRUE(unbegun.loaded());
    EXPECT_EQ(runs, 2);

    // A load that uses its store's own reads and writes (a migration that saves) sees what it
    // has read, on the main thread and on a task alike, and waits for nothing.
    for (const bool onTask : {false, true}) {
        std::atomic<bool> sawItsOwn{false};
        StoreLoad migrating([&] {
            migrating.ensure();
            sawItsOwn = migrating.readyOrWaitOffMain();
        });
        if (onTask) {
            migrating.startInBackground();
            Tasks::waitForAll();
        } else {
            migrating.ensure();
        }
        EXPECT_TRUE(migrating.loaded()) << onTask;
        EXPECT_TRUE(sawItsOwn) << onTask;
    }
}

// The task a store's load was queued on still uses the store after someone else ran or waited
// for the load: dropping the store (the program's shared ones go after main()) waits for it.
// ThreadSanitizer saw the store's lock destroyed under the task's feet.
TEST(TasksTest, AStoreOutlivesTheTaskOfItsLoad)
{
    for (int round = 0; round < 50; ++round) {
        // The task runs the load; another thread waits for it and drops the store at once.
        std::atomic<bool> begun{false};
        std::atomic<bool> release{false};
        auto loadedOnTask = std::make_unique<StoreLoad>([&] {
            begun = true;
            while (!release)
                QThread::yieldCurrentThread();
        });
        loadedOnTask->startInBackground();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return begun.load(); }));
        release = true;
        loadedOnTask->ensure();
        loadedOnTask.reset();
    }

    // The pool is busy: the task has not begun when the main thread loads and drops the store.
    std::atomic<bool> release{false};
    const int blockers = 2 * QThread::idealThreadCount() + 32;
    for (int i = 0; i < blockers; ++i)
        Tasks::run([&] {
            while (!release)
                QThread::msleep(1);
        });
    std::atomic<int> runs{0};
    auto loadedOnMain = std::make_unique<StoreLoad>([&] { ++runs; });
    loadedOnMain->startInBackground();
    loadedOnMain->ensure();
    std::thread releaser([&] {
        QThread::msleep(20);
        release = true;
    });
    loadedOnMain.reset();
    releaser.join();
    Tasks::waitForAll();
    EXPECT_EQ(runs, 1);
}
