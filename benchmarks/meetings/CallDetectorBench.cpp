// One call-detector poll with 50 application windows on the X server and 20 programs with
// audio streams, a browser among them recording (so its window titles are read too).
// Goal: under 5 ms. Run inside tests/support/test-session (it needs a display).
#include "AtspiWindowTitles.h"
#include "CallDetector.h"
#include "SystemCallEvidence.h"
#include "X11ClientList.h"

#include <QGuiApplication>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

std::vector<AudioProcessSnapshot> twentyAudioClients()
{
    std::vector<AudioProcessSnapshot> snapshots;
    for (int i = 0; i < 18; ++i)
        snapshots.push_back({u"player-%1"_s.arg(i), false, true});
    snapshots.push_back({u"firefox-esr"_s, true, true});
    snapshots.push_back({u"pulseaudio-helper"_s, true, false});
    return snapshots;
}

void BM_DetectorPoll(benchmark::State &state)
{
    SystemCallEvidence::Environment environment;
    environment.audioProcesses = twentyAudioClients;
    // Real X11 reads; the window titled as a Meet call stands for a browser's.
    auto known = std::make_shared<QHash<QString, QString>>();
    environment.windows = [known] {
        auto windows = SystemCallEvidence::x11Windows(known.get());
        if (windows) {
            for (auto &window : *windows) {
                if (window.title.startsWith(u"Meet - "_s))
                    window.appID = u"firefox-esr"_s;
            }
        }
        return windows;
    };
    environment.accessibleTitles = &AtspiWindowTitles::forProcesses;
    SystemCallEvidence source(environment);
    CallTracker tracker;
    const QDateTime now = QDateTime::currentDateTime();
    size_t windows = 0;
    for (auto _ : state) {
        const CallEvidence evidence = source.gather();
        const auto app = CallDetector::detectLiveApp(evidence.snapshots, evidence.titles, evidence.runningAppIDs);
        benchmark::DoNotOptimize(tracker.update(app, now, evidence));
        windows = evidence.runningAppIDs.size();
    }
    state.counters["titles"] = double(source.gather().titles.size());
    state.counters["apps"] = double(windows);
}
BENCHMARK(BM_DetectorPoll)->Unit(benchmark::kMillisecond);

// The X11 part alone, each window's application looked up anew (the first poll).
void BM_ClientList(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SystemCallEvidence::x11Windows());
}
BENCHMARK(BM_ClientList)->Unit(benchmark::kMillisecond);

// The window properties without naming the applications.
void BM_WindowProperties(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(X11ClientList::clients());
}
BENCHMARK(BM_WindowProperties)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // 50 application windows of this program, as a busy desktop has.
    std::vector<std::unique_ptr<QWindow>> windows;
    for (int i = 0; i < 50; ++i) {
        auto window = std::make_unique<QWindow>();
        window->setTitle(i == 7 ? u"Meet - abc-defg-hij"_s : u"Document %1"_s.arg(i));
        window->resize(200, 100);
        window->show();
        windows.push_back(std::move(window));
    }
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
