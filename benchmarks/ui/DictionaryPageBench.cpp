// The Dictionary page over a large vocabulary: 2,000 terms carrying 5,000 replacement rules and
// 500 snippets, in real stores in a temporary folder. Goals: the page is on screen in under
// 100 ms from selecting its tab; an added or deleted rule or snippet is on screen in under
// 20 ms. The BM_*OnScreen cases draw the real main window (run them inside
// tests/support/test-session; offscreen elsewhere); the others time the view models alone.
#include "Config.h"
#include "CustomVocabularyCardViewModel.h"
#include "HomeServices.h"
#include "HomeWindowController.h"
#include "HomeWindowViewModel.h"
#include "NotificationCenter.h"
#include "SceneGraphChoice.h"
#include "SettingsTab.h"
#include "TabNavigation.h"
#include "SnippetsViewModel.h"
#include "SnippetStore.h"
#include "VocabularyStore.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Member order matters: the folder comes first, as the config and both stores take their paths
// from it, and members are destroyed in reverse, so the stores go before the folder is removed.
struct BigDictionary {
    QTemporaryDir dir;
    Config config{dir.filePath(u"config.json"_s)};
    VocabularyStore vocabulary{dir.filePath(u"vocabulary2.json"_s), config};
    SnippetStore snippets{dir.filePath(u"snippets.json"_s)};

    BigDictionary()
    {
        QStringList words;
        for (int i = 0; i < 2000; ++i)
            words.append(u"Term%1"_s.arg(i));
        vocabulary.addWords(words, u"manual"_s);
        // 1,000 of the terms carry five spoken forms each.
        for (int i = 0; i < 1000; ++i) {
            QStringList variants;
            for (int v = 0; v < 5; ++v)
                variants.append(u"term %1 form %2"_s.arg(i).arg(v));
            vocabulary.add(u"Term%1"_s.arg(i), variants, i % 3 ? u"manual"_s : u"learned"_s);
        }
        for (int i = 0; i < 500; ++i)
            snippets.add(u"snippet trigger %1"_s.arg(i), u"Line one of %1\nLine two"_s.arg(i));
        // Lets the writes queued by the filling finish here, so that they don't run on into the
        // first timed loop.
        vocabulary.waitForWrites();
        snippets.waitForWrites();
    }

    // Hands out pointers to this object's own members, so whatever is made from them must not
    // outlive it.
    DictionaryServices services() { return {&vocabulary, &snippets, &config}; }
};

// Filled on the first call and shared by all the benchmarks after that. Each of them calls it
// before its timed loop, directly or through Window, so the filling is not measured. Changes stay
// for the next benchmark, which is why every add is paired with a delete.
BigDictionary &dictionary()
{
    static BigDictionary big;
    return big;
}

void BM_OpenPage(benchmark::State &state)
{
    BigDictionary &big = dictionary();
    // Both view models are made and destroyed in every round, so the time covers their teardown as
    // well as their loading.
    for (auto _ : state) {
        CustomVocabularyCardViewModel vocabulary(big.services());
        SnippetsViewModel snippets(big.services());
        benchmark::DoNotOptimize(vocabulary.rules()->rules()->rowCount());
    }
}
BENCHMARK(BM_OpenPage)->Unit(benchmark::kMillisecond);

void BM_AddAndDeleteRule(benchmark::State &state)
{
    BigDictionary &big = dictionary();
    CustomVocabularyCardViewModel vocabulary(big.services());
    ReplacementRulesViewModel &rules = *vocabulary.rules();
    for (auto _ : state) {
        rules.setNewVariant(u"cube cuddle"_s);
        // Term1500 is in the vocabulary but above the 1,000 terms (0 to 999) that were given
        // spoken forms, so it starts with no rule of its own.
        rules.setNewWord(u"Term1500"_s);
        rules.addRule();
        // The last row is taken for the rule just added. Removing it keeps the list at the same
        // length, so later rounds measure the same amount of work.
        const int row = rules.rules()->rowCount() - 1;
        rules.deleteRule(row);
    }
    // Outside the loop, so waiting for the disk is not timed, yet nothing is left to disturb the
    // next benchmark.
    big.vocabulary.waitForWrites();
    state.SetLabel("one add + one delete");
}
BENCHMARK(BM_AddAndDeleteRule)->Unit(benchmark::kMillisecond);

void BM_AddAndDeleteSnippet(benchmark::State &state)
{
    BigDictionary &big = dictionary();
    SnippetsViewModel view(big.services());
    for (auto _ : state) {
        view.setNewTrigger(u"bench trigger"_s);
        view.setNewBody(u"bench body"_s);
        view.addSnippet();
        view.deleteSnippet(view.snippets()->rowCount() - 1);
    }
    big.snippets.waitForWrites();
    state.SetLabel("one add + one delete");
}
BENCHMARK(BM_AddAndDeleteSnippet)->Unit(benchmark::kMillisecond);

// The main window over the big dictionary, its tab navigation of its own.
struct Window {
    // The controller is given pointers to these two, so they are declared before it and destroyed
    // after it.
    NotificationCenter notifications;
    TabNavigation nav;
    std::unique_ptr<HomeWindowController> controller;

    Window()
    {
        BigDictionary &big = dictionary();
        HomeServices services;
        services.config = &big.config;
        services.notifications = &notifications;
        services.keychainLoad = [](const QString &) { return std::optional<QString>(); };
        services.keychainRemove = [](const QString &) {};
        // The return type is spelled out because a lambda would otherwise deduce a plain value,
        // not a reference to the shared store.
        services.vocabulary = [&big]() -> VocabularyStore & { return big.vocabulary; };
        services.snippets = [&big]() -> SnippetStore & { return big.snippets; };
        controller = std::make_unique<HomeWindowController>(services, &nav);
        // Starts on Settings so that going to Dictionary later is a real change of tab; the empty
        // wait then keeps the window's first frame out of the measurements.
        controller->show(HomeTab::Settings);
        waitForFrame([] {});
    }

    // Runs `change`, then the event loop until the window swapped a frame; the time taken in
    // nanoseconds, or -1 after 10 s without one.
    qint64 waitForFrame(const std::function<void()> &change)
    {
        QQuickWindow *window = controller->window();
        bool swapped = false;
        const QMetaObject::Connection connection =
            QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
        QElapsedTimer clock;
        clock.start();
        change();
        // Asks for a frame even if the change marked nothing for redrawing; without it the wait
        // could run to its deadline.
        window->update();
        const QDeadlineTimer deadline(10'000);
        while (!swapped && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // The slot writes to a local variable by reference, so it must be disconnected before this
        // function returns.
        QObject::disconnect(connection);
        return swapped ? clock.nsecsElapsed() : -1;
    }

    // Finds a view model among the descendants of the current page's cards. Gives null if the page
    // is not a SettingsTab or has no such child, so select the tab first and check the result. The
    // page's objects keep ownership.
    template<typename Model>
    Model *card() const
    {
        auto *page = qobject_cast<SettingsTab *>(controller->model()->page());
        return page ? page->cards()->findChild<Model *>() : nullptr;
    }
};

void BM_OpenPageOnScreen(benchmark::State &state)
{
    Window window;
    for (auto _ : state) {
        const qint64 ns = window.waitForFrame([&] { window.nav.setSelectedTab(HomeTab::Dictionary); });
        if (ns < 0) {
            state.SkipWithError("no frame within 10 s");
            break;
        }
        // Manual time is in seconds: 80,000,000 ns is passed as 0.08 and reported as 80 ms. The
        // switch back to Settings below is therefore not counted.
        state.SetIterationTime(double(ns) / 1e9);
        window.waitForFrame([&] { window.nav.setSelectedTab(HomeTab::Settings); });
    }
}
BENCHMARK(BM_OpenPageOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RuleAddOrDeleteOnScreen(benchmark::State &state)
{
    Window window;
    // Must come before card(), which searches only the page now shown; it also keeps the cost of
    // opening the page out of the timings.
    window.waitForFrame([&] { window.nav.setSelectedTab(HomeTab::Dictionary); });
    CustomVocabularyCardViewModel *vocabulary = window.card<CustomVocabularyCardViewModel>();
    if (!vocabulary) {
        state.SkipWithError("no vocabulary card");
        return;
    }
    ReplacementRulesViewModel &rules = *vocabulary->rules();
    // Rounds alternate, add first, so the 20 iterations make 10 adds and 10 deletes and leave the
    // dictionary at its old size. Keep the count even; the reported time is the mean over both
    // kinds.
    bool add = true;
    for (auto _ : state) {
        const qint64 ns = window.waitForFrame([&] {
            if (add) {
                rules.setNewVariant(u"cube cuddle"_s);
                rules.setNewWord(u"Term1500"_s);
                rules.addRule();
            } else {
                rules.deleteRule(rules.rules()->rowCount() - 1);
            }
        });
        add = !add;
        state.SetIterationTime(double(std::max<qint64>(ns, 0)) / 1e9);
    }
    dictionary().vocabulary.waitForWrites();
}
BENCHMARK(BM_RuleAddOrDeleteOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SnippetAddOrDeleteOnScreen(benchmark::State &state)
{
    Window window;
    window.waitForFrame([&] { window.nav.setSelectedTab(HomeTab::Dictionary); });
    SnippetsViewModel *snippets = window.card<SnippetsViewModel>();
    if (!snippets) {
        state.SkipWithError("no snippets view");
        return;
    }
    // The same alternation as for rules: an even number of rounds removes each snippet that was
    // added.
    bool add = true;
    for (auto _ : state) {
        const qint64 ns = window.waitForFrame([&] {
            if (add) {
                snippets->setNewTrigger(u"bench trigger"_s);
                snippets->setNewBody(u"bench body"_s);
                snippets->addSnippet();
            } else {
                snippets->deleteSnippet(snippets->snippets()->rowCount() - 1);
            }
        });
        add = !add;
        state.SetIterationTime(double(std::max<qint64>(ns, 0)) / 1e9);
    }
    dictionary().snippets.waitForWrites();
}
BENCHMARK(BM_SnippetAddOrDeleteOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // Set before the QApplication is made, since it reads the platform when constructed. With no
    // DISPLAY this also replaces a QT_QPA_PLATFORM set by the caller.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The renderer and render loop the program picks on this display (QT_QUICK_BACKEND,
    // QSG_RHI_BACKEND and QSG_RENDER_LOOP set in the environment win, as there).
    SceneGraphChoice::chooseRenderLoop();
    // Takes Qt's own options out of argc and argv, leaving the rest for the benchmark library to
    // parse. It has to exist before the benchmarks run, as they create windows and process events.
    QApplication app(argc, argv);
    SceneGraphChoice::apply();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
