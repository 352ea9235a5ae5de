// The meetings tab: from asking for the tab with 1,000 saved meetings listed to its first
// frame (the tab's view model, its QML and the idle screen), in a new window of its own and
// inside a window already on screen as the main window shows it, and one tick of the recording
// pill's waveform with the pill on screen. Goals: the tab under 100 ms, a tick under 1 ms.
// Also: with 1,000 saved 60-minute meetings (and 250 and 5,000), one search keystroke until the list shows its
// rows (goal under 50 ms), and a 3-hour meeting's detail screen until its first frame (goal
// under 100 ms). Run it inside tests/support/test-session (it draws on the session's X server; offscreen
// elsewhere).
#include "MeetingHistoryViewModel.h"
#include "MeetingTabViewModel.h"
#include "PastMeetingDetailViewModel.h"
#include "SceneGraphChoice.h"
#include "ScriptedMeetingEngine.h"
#include "UiEngine.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <ctime>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

std::vector<PastMeeting> thousandMeetings(int count = 1000)
{
    std::vector<PastMeeting> meetings;
    for (int i = 0; i < count; ++i) {
        PastMeeting meeting;
        meeting.id = QString::asprintf("meeting_2025-01-01_%02d-%02d-%02d.md", i / 3600, i / 60 % 60, i % 60);
        meeting.subject = QString::asprintf("Weekly sync %d", i);
        meeting.displayDate = u"January 1, 2025 at 10:00 AM"_s;
        meeting.duration = u"60:00"_s;
        meeting.speakerCount = 3;
        meeting.mode = MeetingMode::meeting;
        meeting.content = QString(u"[0:00] Speaker 1: a line of the meeting\n\n"_s).repeated(400);
        meetings.push_back(std::move(meeting));
    }
    return meetings;
}

MeetingTabServices servicesOver(ScriptedMeetingEngine &engine)
{
    MeetingTabServices services;
    services.engine = &engine;
    services.accountEmail = [] { return std::optional<QString>(); };
    return services;
}

// CPU time of the calling thread.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Blocks until `view` swapped a frame (at most 5 s).
void waitForFrame(QQuickView &view)
{
    bool swapped = false;
    auto connection = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    const QDeadlineTimer deadline(5000);
    while (!swapped && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(connection);
}

// The tab over `tab` in a window of its own, shown until its first frame.
std::unique_ptr<QQuickView> showTab(MeetingTabViewModel &tab)
{
    std::unique_ptr<QQuickView> view(UiEngine::shared().createView());
    view->setInitialProperties({{u"host"_s, QVariant::fromValue<QObject *>(nullptr)},
                                {u"page"_s, QVariant::fromValue<QObject *>(&tab)}});
    view->setSource(UiEngine::qmlUrl(u"meetings/MeetingTab.qml"_s));
    view->resize(670, 600);
    view->show();
    waitForFrame(*view);
    return view;
}

void TabFirstFrame(benchmark::State &state)
{
    ScriptedMeetingEngine engine;
    engine.meetings = thousandMeetings();
    // The engine's modules are loaded once per program; the first tab pays that, so warm up.
    {
        MeetingTabViewModel tab(servicesOver(engine));
        std::unique_ptr<QQuickView> view = showTab(tab);
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        MeetingTabViewModel tab(servicesOver(engine));
        std::unique_ptr<QQuickView> view = showTab(tab);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(TabFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The tab as the main window opens it: the window is on screen already, and choosing the
// Meetings page builds the tab's view model and item inside it. From that choice to the
// window's next frame; the counters split it into the view model, the QML item and the wait
// for the frame.
void TabInShownWindow(benchmark::State &state)
{
    ScriptedMeetingEngine engine;
    engine.meetings = thousandMeetings();
    std::unique_ptr<QQuickView> view(UiEngine::shared().createView());
    QQmlComponent host(UiEngine::shared().engine());
    host.setData("import QtQuick\nItem { width: 670; height: 600 }", QUrl::fromLocalFile(u"/meetings-bench-host.qml"_s));
    std::unique_ptr<QObject> root(host.create());
    auto *rootItem = qobject_cast<QQuickItem *>(root.get());
    rootItem->setParentItem(view->contentItem());
    view->resize(670, 600);
    view->show();
    waitForFrame(*view);
    auto open = [&](double *modelMs, double *itemMs) {
        QElapsedTimer clock;
        clock.start();
        auto tab = std::make_unique<MeetingTabViewModel>(servicesOver(engine));
        const qint64 modelNs = clock.nsecsElapsed();
        QQmlComponent component(UiEngine::shared().engine(), UiEngine::qmlUrl(u"meetings/MeetingTab.qml"_s));
        std::unique_ptr<QObject> page(component.createWithInitialProperties(
            {{u"host"_s, QVariant::fromValue<QObject *>(nullptr)}, {u"page"_s, QVariant::fromValue<QObject *>(tab.get())}}));
        auto *item = qobject_cast<QQuickItem *>(page.get());
        item->setSize({670, 600});
        item->setParentItem(rootItem);
        const qint64 itemNs = clock.nsecsElapsed();
        waitForFrame(*view);
        const qint64 totalNs = clock.nsecsElapsed();
        if (modelMs) {
            *modelMs += modelNs / 1e6;
            *itemMs += (itemNs - modelNs) / 1e6;
        }
        page.reset();
        tab.reset();
        waitForFrame(*view);
        return totalNs;
    };
    // The first page pays for loading the tab's QML types (reported, not timed).
    const double firstOpenMs = open(nullptr, nullptr) / 1e6;
    double modelMs = 0;
    double itemMs = 0;
    for (auto _ : state)
        state.SetIterationTime(double(open(&modelMs, &itemMs)) / 1e9);
    state.counters["viewModelMs"] = benchmark::Counter(modelMs, benchmark::Counter::kAvgIterations);
    state.counters["qmlItemMs"] = benchmark::Counter(itemMs, benchmark::Counter::kAvgIterations);
    state.counters["firstOpenMs"] = firstOpenMs;
}
BENCHMARK(TabInShownWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// One push of the waveform and the re-evaluation of its 22 bars, with the pill on screen.
void PillTick(benchmark::State &state)
{
    ScriptedMeetingEngine engine;
    engine.active = true;
    MeetingTabViewModel tab(servicesOver(engine));
    std::unique_ptr<QQuickView> view(UiEngine::shared().createView());
    QQmlComponent component(UiEngine::shared().engine());
    component.setData("import QtQuick\nimport Orvella.Ui\nItem { required property var tab; width: 560; height: 80\n"
                      "  MeetingRecordingPill { tab: parent.tab; anchors.centerIn: parent } }",
                      QUrl::fromLocalFile(u"/meetings-bench-pill.qml"_s));
    std::unique_ptr<QObject> pill(component.createWithInitialProperties({{u"tab"_s, QVariant::fromValue<QObject *>(&tab)}}));
    auto *item = qobject_cast<QQuickItem *>(pill.get());
    item->setParentItem(view->contentItem());
    view->resize(560, 80);
    view->show();
    waitForFrame(*view);
    tab.waveform()->setRunning(false); // ticks only when asked
    int i = 0;
    for (auto _ : state) {
        engine.micLevel = float(0.02 + 0.1 * (i++ % 7));
        emit engine.levelsChanged();
        tab.waveform()->tick();
    }
}
BENCHMARK(PillTick)->Unit(benchmark::kMicrosecond);

// A keystroke in the history's search field until its rows are applied; with 250, 1,000 and
// 5,000 saved meetings.
void SearchKeystroke(benchmark::State &state)
{
    ScriptedMeetingEngine engine;
    engine.meetings = thousandMeetings(int(state.range(0)));
    MeetingTabViewModel tab(servicesOver(engine));
    tab.setShowMeetingHistory(true);
    auto *history = qobject_cast<MeetingHistoryViewModel *>(tab.screenPage());
    std::unique_ptr<QQuickView> view = showTab(tab);
    // The texts are read for the search once the list is shown.
    const QDeadlineTimer ready(10000);
    history->setSearchQuery(u"warm up"_s);
    while (history->searching() && !ready.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const QStringList queries{u"w"_s, u"we"_s, u"wee"_s, u"week"_s, u"weekly 9"_s, u"weekly 99"_s, u"zebra"_s, u"line"_s};
    int i = 0;
    double mainThreadMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double mainBefore = threadCpuMs();
        // Waited for in an event loop that sleeps, so that the main thread's time is its work.
        QEventLoop applied;
        QObject::connect(history, &MeetingHistoryViewModel::resultsApplied, &applied, &QEventLoop::quit);
        QTimer::singleShot(5000, &applied, &QEventLoop::quit);
        history->setSearchQuery(queries[i++ % queries.size()]);
        if (history->searching())
            applied.exec();
        QCoreApplication::processEvents(); // the list's delegates follow the rows
        mainThreadMs += threadCpuMs() - mainBefore;
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    // The main thread's share: the keystroke, the rows applied and the delegates.
    state.counters["main_cpu_ms"] = benchmark::Counter(mainThreadMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(SearchKeystroke)->Arg(250)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);

// A meeting of `hours` hours, a line every 8 s from four speakers, without notes.
PastMeeting longMeeting(int hours)
{
    PastMeeting meeting;
    meeting.id = u"meeting_2025-01-01_09-00-00.md"_s;
    meeting.displayDate = u"January 1, 2025 at 9:00 AM"_s;
    meeting.duration = QString::number(hours * 60) + u":00"_s;
    meeting.speakerCount = 4;
    for (int second = 0; second < hours * 3600; second += 8) {
        PastMeetingSegment segment;
        segment.timestamp = QString::asprintf("%d:%02d", second / 60, second % 60);
        segment.speakerIndex = (second / 8) % 4;
        segment.speakerLabel = QString::asprintf("Speaker %lld", segment.speakerIndex + 1);
        segment.text = u"A sentence or two of what was said in this part of the meeting, as it was transcribed."_s;
        meeting.segments.push_back(segment);
        meeting.content += u"**["_s + segment.timestamp + u"] "_s + segment.speakerLabel + u":** "_s + segment.text + u"\n\n"_s;
    }
    return meeting;
}

// A meeting of 1, 3 and 6 hours (a line every 8 s, notes absent so the transcript is open)
// until the detail screen's first frame.
void LongMeetingDetail(benchmark::State &state)
{
    const int hours = int(state.range(0));
    ScriptedMeetingEngine engine;
    const PastMeeting meeting = longMeeting(hours);
    engine.meetings = {meeting};
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        MeetingTabViewModel tab(servicesOver(engine));
        tab.openMeeting(meeting.id);
        std::unique_ptr<QQuickView> view = showTab(tab);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(LongMeetingDetail)->Arg(1)->Arg(3)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same meetings opened from the history already on screen: the detail until its first
// frame (the user's click to the screen), and its main-thread CPU.
void DetailFromHistory(benchmark::State &state)
{
    const int hours = int(state.range(0));
    ScriptedMeetingEngine engine;
    const PastMeeting meeting = longMeeting(hours);
    engine.meetings = {meeting};
    MeetingTabViewModel tab(servicesOver(engine));
    tab.setShowMeetingHistory(true);
    std::unique_ptr<QQuickView> view = showTab(tab);
    double mainThreadMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double mainBefore = threadCpuMs();
        QEventLoop swapped;
        QObject::connect(view.get(), &QQuickWindow::frameSwapped, &swapped, &QEventLoop::quit);
        QTimer::singleShot(5000, &swapped, &QEventLoop::quit);
        tab.openMeeting(meeting.id);
        swapped.exec();
        mainThreadMs += threadCpuMs() - mainBefore;
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        tab.returnToHistory();
        waitForFrame(*view);
        state.ResumeTiming();
    }
    state.counters["main_cpu_ms"] = benchmark::Counter(mainThreadMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(DetailFromHistory)->Arg(1)->Arg(3)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The renderer and render loop the program picks on this display (QT_QUICK_BACKEND,
    // QSG_RHI_BACKEND and QSG_RENDER_LOOP set in the environment win, as there).
    SceneGraphChoice::chooseRenderLoop();
    QApplication app(argc, argv);
    SceneGraphChoice::apply();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
