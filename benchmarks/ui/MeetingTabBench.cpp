// The meetings tab: from asking for the tab with 1,000 saved meetings listed to its first
// frame (the tab's view model, its QML and the idle screen), in a new window of its own and
// inside a window already on screen as the main window shows it, and one tick of the recording
// pill's waveform with the pill on screen. Goals: the tab under 100 ms, a tick under 1 ms.
// Also: with 1,000 saved 60-minute meetings (and 250 and 5,000), one search keystroke until the list shows its
// rows (goal under 50 ms), and a 3-hour meeting's detail screen until its first frame (goal
// under 100 ms), and a saved meeting file of up to 8 MiB opened, also one whose transcript is
// a single 8 MB line, and one whose summary and own notes are lines of 4 and 2 MB (no
// main-thread step over 50 ms). HistoryAtScale: with 5,000 saved meetings in real files, searched as the program
// searches them, the longest main-thread step (one event delivered, or the call that stands
// for a click or a keystroke) while the tab opens, the history opens, the search field is typed
// in, and after the list changed (goal: none over 50 ms). The application times every event
// it delivers. Run it inside tests/support/test-session (it draws on the session's X server;
// offscreen elsewhere).
#include "BenchMeetingFiles.h"
#include "MainThreadSteps.h"
#include "MeetingFile.h"
#include "MeetingHistoryViewModel.h"
#include "MeetingLibrary.h"
#include "MeetingTabViewModel.h"
#include "PastMeetingDetailViewModel.h"
#include "SceneGraphChoice.h"
#include "ScriptedMeetingEngine.h"
#include "UiEngine.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>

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

// A window of the main window's page size, on screen, with an empty item to host a tab in. As
// in the main window, whose sidebar is on screen before any page, the kit's text and symbol
// fonts are in use (registered, and the system's font configuration read) before the first tab
// opens.
struct TabWindow
{
    TabWindow()
    {
        QQmlComponent host(UiEngine::shared().engine());
        host.setData("import QtQuick\nimport Orvella.Design\nItem { width: 670; height: 600\n"
                     "  Row { opacity: 0.01; SymbolIcon { name: \"mic.fill\"; size: 13 }\n"
                     "        Text { text: \"Meetings\"; font: WarmFont.font(13, Font.DemiBold) } } }",
                     QUrl::fromLocalFile(u"/meetings-bench-host.qml"_s));
        root.reset(host.create());
        rootItem = qobject_cast<QQuickItem *>(root.get());
        rootItem->setParentItem(view->contentItem());
        view->resize(670, 600);
        view->show();
        waitForFrame(*view);
    }
    std::unique_ptr<QQuickView> view{UiEngine::shared().createView()};
    std::unique_ptr<QObject> root;
    QQuickItem *rootItem = nullptr;
};

// A page host (the one the main window hosts its pages in) filling `parent`.
std::unique_ptr<QQuickItem> makePageHost(QQuickItem *parent)
{
    QQmlComponent component(UiEngine::shared().engine());
    component.setData("import Orvella.Ui\nPageHost { fillItem: true }", QUrl::fromLocalFile(u"/meetings-bench-page-host.qml"_s));
    std::unique_ptr<QQuickItem> host(qobject_cast<QQuickItem *>(component.create()));
    if (!host)
        qFatal("no page host: %s", qPrintable(component.errorString()));
    host->setParentItem(parent);
    host->setSize(parent->size());
    return host;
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
    TabWindow window;
    QQuickView *view = window.view.get();
    QQuickItem *rootItem = window.rootItem;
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

// A folder of `count` meetings of ten minutes (60 lines from four speakers, notes on every
// tenth), saved an hour ago, written once per run.
QString meetingsFolder(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto &dir = folders[count];
    if (dir)
        return dir->path();
    dir = std::make_unique<QTemporaryDir>();
    MeetingRecord record;
    record.elapsedTime = 600;
    for (int c = 0; c < 60; ++c) {
        TranscriptSegment s;
        s.index = c;
        s.timestamp = c * 10.0;
        s.speaker = Speaker{c % 4, u"Speaker %1"_s.arg(c % 4 + 1), u"A"_s, speakerColorForId(c % 4)};
        s.text = u"We went through the quarterly numbers again and agreed that the next release should wait (%1)."_s.arg(c);
        record.segments.push_back(s);
    }
    const QDateTime first(QDate(2010, 1, 1), QTime(9, 0));
    for (int m = 0; m < count; ++m) {
        record.subject = m % 10 == 0 ? u"Budget review %1"_s.arg(m) : u"Weekly sync %1"_s.arg(m);
        record.enhancedNotes.reset();
        if (m % 10 == 0)
            record.enhancedNotes = EnhancedMeetingNotes{.title = u"Budget %1"_s.arg(m), .summary = u"Numbers agreed."_s};
        record.recordingStart = first.addSecs(qint64(m) * 86400);
        writeBenchMeetingFile(dir->path(), record);
    }
    return dir->path();
}

// Keeps the event loop turning (it sleeps between events) until `done` or 20 s.
template <typename F>
void runUntil(F &&done)
{
    const QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// The meetings tab over 5,000 saved meetings in their files: the longest main-thread step of
// each phase (wall and CPU), as counters: opening the tab in a window on screen, opening the
// history, eight keystrokes in its search field, and after the list changed (a meeting saved)
// the list's update and eight keystrokes more. The tab is opened as the main window opens it
// (its page host, the window's model as the tab's host), until its screen is on screen. Each
// iteration opens a new tab; the first one after the start also loads the tab's QML types
// and reads the files for the search (`*_first_*`: the first open in a process only when this
// benchmark runs first, `--benchmark_filter=HistoryAtScale`), the others give the worst of
// the rest (`*_longest_*`). `ORVELLA_BENCH_STEPS=1` prints each new longest event.
void HistoryAtScale(benchmark::State &state)
{
    const int count = int(state.range(0));
    ScriptedMeetingEngine engine;
    engine.meetingsFolder = meetingsFolder(count);
    engine.meetings = MeetingLibrary::listPastMeetings(engine.meetingsFolder);
    if (engine.meetings.size() != size_t(count)) {
        state.SkipWithError("not every meeting was listed");
        return;
    }
    TabWindow window;
    QQuickView *view = window.view.get();
    std::unique_ptr<QQuickItem> pageHost = makePageHost(window.rootItem);
    QObject windowModel; // stands for the main window's model
    // The tab's screen is on screen: the tab's own page host holds an item.
    auto screenShown = [&] {
        auto *tabItem = pageHost->property("item").value<QQuickItem *>();
        auto *screenHost = tabItem ? tabItem->findChild<QQuickItem *>(u"meetingScreen"_s) : nullptr;
        return screenHost && screenHost->property("item").value<QQuickItem *>();
    };

    const QStringList queries{u"b"_s, u"bu"_s, u"bud"_s, u"budget"_s, u"budget 4"_s, u"zebra"_s, u"numbers"_s, u"weekly 12"_s};
    struct Phase {
        const char *name;
        double firstWallMs = 0; // the first iteration: the tab's QML types loaded, the files read
        double firstCpuMs = 0;
        double wallMs = 0; // the worst of the later iterations
        double cpuMs = 0;
    };
    Phase phases[] = {{"tab"}, {"history"}, {"keystroke"}, {"list_change"}, {"keystroke_after_change"}};
    bool first = true;
    auto measure = [&](Phase &phase, auto &&work) {
        timedApp().reset();
        StepTimingApplication::longestNs = 0;
        StepTimingApplication::recording = true;
        work();
        StepTimingApplication::recording = false;
        double &wall = first ? phase.firstWallMs : phase.wallMs;
        double &cpu = first ? phase.firstCpuMs : phase.cpuMs;
        wall = std::max(wall, timedApp().longestMs);
        cpu = std::max(cpu, timedApp().longestCpuMs);
    };
    int saved = 0;
    for (auto _ : state) {
        std::unique_ptr<MeetingTabViewModel> tab;
        measure(phases[0], [&] {
            // As the main window opens a page: its page host loads the tab, with the window's
            // model as the tab's host.
            step([&] {
                tab = std::make_unique<MeetingTabViewModel>(servicesOver(engine));
                QMetaObject::invokeMethod(pageHost.get(), "load", Q_ARG(QVariant, UiEngine::qmlUrl(u"meetings/MeetingTab.qml"_s)),
                                          Q_ARG(QVariant, QVariant::fromValue<QObject *>(&windowModel)),
                                          Q_ARG(QVariant, QVariant::fromValue<QObject *>(tab.get())));
            });
            runUntil([&] { return screenShown(); });
            waitForFrame(*view);
        });
        MeetingHistoryViewModel *history = nullptr;
        measure(phases[1], [&] {
            step([&] { tab->setShowMeetingHistory(true); });
            history = qobject_cast<MeetingHistoryViewModel *>(tab->screenPage());
            waitForFrame(*view);
            runUntil([&] { return !history->searching(); });
        });
        auto type = [&] {
            for (const QString &query : queries) {
                bool applied = false;
                auto connection = QObject::connect(history, &MeetingHistoryViewModel::resultsApplied, [&] { applied = true; });
                step([&] { history->setSearchQuery(query); });
                runUntil([&] { return applied; });
                QObject::disconnect(connection);
                waitForFrame(*view);
            }
            step([&] { history->clearSearch(); });
            waitForFrame(*view);
        };
        measure(phases[2], type);
        // A meeting saved: a new file, listed as the controller lists it.
        const QDateTime start(QDate(2030, 1, 1), QTime(9, 0));
        const QString path = QDir(engine.meetingsFolder).filePath(MeetingFile::fileName(start.addSecs(saved++)));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("# Saved just now\n\n[0:00] Speaker 1: a budget line\n");
        file.close();
        // The listing itself is the controller's (MeetingsBench's BM_List); this is the tab's part.
        engine.meetings = MeetingLibrary::listPastMeetings(engine.meetingsFolder);
        measure(phases[3], [&] {
            step([&] { emit engine.pastMeetingsChanged(); });
            waitForFrame(*view);
        });
        measure(phases[4], type);
        QFile::remove(path);
        engine.meetings = MeetingLibrary::listPastMeetings(engine.meetingsFolder);
        emit engine.pastMeetingsChanged();
        QMetaObject::invokeMethod(pageHost.get(), "load", Q_ARG(QVariant, QString()), Q_ARG(QVariant, QVariant()),
                                  Q_ARG(QVariant, QVariant()));
        tab.reset();
        waitForFrame(*view);
        first = false;
    }
    for (const Phase &phase : phases) {
        state.counters[std::string(phase.name) + "_first_ms"] = phase.firstWallMs;
        state.counters[std::string(phase.name) + "_first_cpu_ms"] = phase.firstCpuMs;
        state.counters[std::string(phase.name) + "_longest_ms"] = phase.wallMs;
        state.counters[std::string(phase.name) + "_longest_cpu_ms"] = phase.cpuMs;
    }
}
BENCHMARK(HistoryAtScale)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(4);

// A saved meeting file of about `bytes` bytes: a line every 8 s from four speakers, no notes
// (the transcript opens), as the program writes it.
QByteArray meetingFileOf(qint64 bytes)
{
    QByteArray text = "# Quarterly planning\n\n**Date:** Jan 1, 2025, 9:00 AM  \n**Duration:** 600:00  \n\n## Transcript\n\n";
    const QByteArray tail = "\n\n<!-- MURMO_META\nsubject: Quarterly planning\nmode: meeting\nMURMO_META -->\n";
    for (int second = 0; text.size() + tail.size() < bytes - 200; second += 8) {
        text += "**[" + QByteArray::number(second / 60) + ':' + QByteArray::number(second % 60).rightJustified(2, '0')
            + "] Speaker " + QByteArray::number((second / 8) % 4 + 1)
            + ":** A sentence or two of what was said in this part of the meeting, as it was transcribed.\n\n";
    }
    return text + tail;
}

// A saved meeting file of about `bytes` bytes whose transcript is one line: what one speaker
// said in one breath, never broken by a line feed.
QByteArray meetingFileWithOneLine(qint64 bytes)
{
    QByteArray text = "# Quarterly planning\n\n**Date:** Jan 1, 2025, 9:00 AM  \n**Duration:** 600:00  \n\n## Transcript\n\n"
                      "**[0:00] Speaker 1:** The long line begins here";
    const QByteArray tail = "\n\n<!-- MURMO_META\nsubject: Quarterly planning\nmode: meeting\nMURMO_META -->\n";
    const QByteArray words = " and the numbers went on, quarter after quarter, as they were read out";
    text += words.repeated((bytes - text.size() - tail.size()) / words.size());
    return text + tail;
}

// The file `contents` opened from the history on screen, read from its file as the program
// reads it, until the whole meeting is shown and drawn. Counters: the longest main-thread step
// on the way (goal: under 50 ms) and the user's wait until the meeting is in.
void openMeetingFile(benchmark::State &state, const QByteArray &contents)
{
    QTemporaryDir folder;
    const QString id = u"meeting_2025-01-01_09-00-00.md"_s;
    {
        QFile file(folder.filePath(id));
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) < 0) {
            state.SkipWithError("could not write the meeting file");
            return;
        }
    }
    ScriptedMeetingEngine engine;
    engine.meetingsFolder = folder.path();
    engine.meetings = MeetingLibrary::listPastMeetings(folder.path());
    if (engine.meetings.size() != 1) {
        state.SkipWithError("the meeting file was not listed");
        return;
    }
    MeetingTabViewModel tab(servicesOver(engine));
    tab.setShowMeetingHistory(true);
    std::unique_ptr<QQuickView> view = showTab(tab);
    // The first detail of the process loads the screen's QML types: opened once, untimed.
    // `openNs`, `openCpuMs`: the open itself, the click's own step (the screen changes, the read
    // starts).
    auto openAndWait = [&](qint64 *openNs, double *openCpuMs) {
        QElapsedTimer click;
        click.start();
        const double cpuBefore = threadCpuMs();
        tab.openMeeting(id);
        if (openNs)
            *openNs = click.nsecsElapsed();
        if (openCpuMs)
            *openCpuMs = threadCpuMs() - cpuBefore;
        auto *detail = qobject_cast<PastMeetingDetailViewModel *>(tab.screenPage());
        // Waited for in an event loop that sleeps, so that the main thread's time is its work.
        if (detail && detail->loading()) {
            QEventLoop loaded;
            QObject::connect(detail, &PastMeetingDetailViewModel::meetingChanged, &loaded, [&] {
                if (!detail->loading())
                    loaded.quit();
            });
            QTimer::singleShot(30000, &loaded, &QEventLoop::quit);
            loaded.exec();
        }
        QEventLoop swapped;
        QObject::connect(view.get(), &QQuickWindow::frameSwapped, &swapped, &QEventLoop::quit);
        QTimer::singleShot(5000, &swapped, &QEventLoop::quit);
        view->update();
        swapped.exec();
        return detail;
    };
    openAndWait(nullptr, nullptr);
    tab.returnToHistory();
    waitForFrame(*view);
    qint64 longestNs = 0;
    qint64 leaveNs = 0;
    double longestCpuMs = 0;
    double mostCpuMs = 0;
    std::size_t lines = 0;
    double mainThreadMs = 0;
    for (auto _ : state) {
        timedApp().reset();
        QElapsedTimer clock;
        clock.start();
        StepTimingApplication::longestNs = 0;
        StepTimingApplication::recording = true;
        const double mainBefore = threadCpuMs();
        qint64 clickNs = 0;
        double clickCpuMs = 0;
        auto *detail = openAndWait(&clickNs, &clickCpuMs);
        mainThreadMs += threadCpuMs() - mainBefore;
        StepTimingApplication::recording = false;
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (std::max(StepTimingApplication::longestNs, clickNs) > longestNs) {
            longestNs = std::max(StepTimingApplication::longestNs, clickNs);
            longestCpuMs = StepTimingApplication::longestNs >= clickNs ? StepTimingApplication::longestCpuMs : clickCpuMs;
        }
        mostCpuMs = std::max({mostCpuMs, timedApp().longestCpuMs, clickCpuMs});
        lines = detail ? detail->meeting().segments.size() : 0;
        // Back to the history (untimed): its longest step apart.
        state.PauseTiming();
        StepTimingApplication::longestNs = 0;
        StepTimingApplication::recording = true;
        QElapsedTimer back;
        back.start();
        tab.returnToHistory();
        leaveNs = std::max(leaveNs, back.nsecsElapsed());
        waitForFrame(*view);
        StepTimingApplication::recording = false;
        leaveNs = std::max(leaveNs, StepTimingApplication::longestNs);
        state.ResumeTiming();
    }
    state.counters["longest_main_step_ms"] = double(longestNs) / 1e6;
    state.counters["longest_step_cpu_ms"] = longestCpuMs;
    state.counters["most_step_cpu_ms"] = mostCpuMs; // the step that worked longest
    state.counters["longest_back_step_ms"] = double(leaveNs) / 1e6;
    state.counters["main_cpu_ms"] = benchmark::Counter(mainThreadMs, benchmark::Counter::kAvgIterations);
    state.counters["lines"] = double(lines);
}

// A saved meeting file of 1, 4 and 8 MiB (just under the reader's limit), a line every 8 s.
void LargeMeetingFileDetail(benchmark::State &state)
{
    openMeetingFile(state, meetingFileOf(state.range(0) * 1024 * 1024 - 4096));
}
BENCHMARK(LargeMeetingFileDetail)->Arg(1)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A saved meeting file of 8 MiB (just under the reader's limit) whose transcript is one line.
// Counters as above, and `rss_growth_mb`: what the process's resident memory grew by from
// before the first open to after the last (a text view that lays out the whole line takes
// hundreds of megabytes).
void LongLineMeetingFileDetail(benchmark::State &state)
{
    const double before = residentMb();
    openMeetingFile(state, meetingFileWithOneLine(state.range(0) * 1024 * 1024 - 4096));
    state.counters["rss_growth_mb"] = residentMb() - before;
}
BENCHMARK(LongLineMeetingFileDetail)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A saved meeting whose notes' summary is one line of `summaryBytes` and whose own notes
// ("## My Notes") are one line of `notesBytes`: a model's answer or a paste never broken by a
// line feed.
QByteArray meetingFileWithLongNotes(qint64 summaryBytes, qint64 notesBytes)
{
    const QByteArray words = " and the numbers went on, quarter after quarter, as they were read out";
    const QByteArray notes = "My notes" + words.repeated(notesBytes / words.size());
    // The own notes are read from the metadata's entry; the section is the reader's copy.
    return "# Quarterly planning\n\n**Date:** Jan 1, 2025, 9:00 AM  \n**Duration:** 60:00  \n\n## Summary\n\nThe summary"
           + words.repeated(summaryBytes / words.size()) + "\n\n## Action Items\n\n- [ ] Send the sheet\n\n## My Notes\n\n" + notes
           + "\n\n## Transcript\n\n**[0:00] Speaker 1:** The meeting begins.\n\n"
             "\n<!-- MURMO_META\nsubject: Quarterly planning\nmode: meeting\nuserNotes: "
           + notes + "\nMURMO_META -->\n";
}

// A saved meeting with a 4 MB summary line and a 2 MB line of the user's notes, opened from the
// history until it is read, parsed and drawn with its notes (the transcript closed, as for a
// meeting with notes). Counters as LongLineMeetingFileDetail's.
void LongNotesMeetingFileDetail(benchmark::State &state)
{
    const double before = residentMb();
    openMeetingFile(state, meetingFileWithLongNotes(4'000'000, 2'000'000));
    state.counters["rss_growth_mb"] = residentMb() - before;
}
BENCHMARK(LongNotesMeetingFileDetail)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The renderer and render loop the program picks on this display (QT_QUICK_BACKEND,
    // QSG_RHI_BACKEND and QSG_RENDER_LOOP set in the environment win, as there).
    SceneGraphChoice::chooseRenderLoop();
    StepTimingApplication app(argc, argv);
    SceneGraphChoice::apply();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
