// The meetings tab in a three-hour meeting (3,000 transcript lines), in the tab's real QML on
// the offscreen platform over the tests' fake engines:
// - a new line arrives: the live view model inserts it, the list adds its row and starts the
//   scroll to it, the pill ticks, and one frame is drawn. Goal: within one 16 ms frame.
// - the same step without drawing: the view model's share.
// - the review opens: the tab switches from the live screen to the review of that meeting
//   (with notes, transcript closed) and draws its first frame. Goal: under 100 ms.
// Run by hand: build/benchmarks/ui/MeetingLiveBench
#include "FakeMeetingEngine.h"
#include "MeetingLiveViewModel.h"
#include "MeetingTabViewModel.h"
#include "SceneGraphChoice.h"
#include "UiEngine.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickView>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int meetingLines = 3000;

void fill(FakeMeetingEngine &engine, int lines)
{
    FakeSessionEngine &session = engine.sessionEngine;
    session.segmentList.clear();
    for (int i = 0; i < lines; ++i)
        session.segmentList.push_back(testSegment(i, i * 3.6, u"Line %1 of a long meeting about the quarterly plan."_s.arg(i), i % 3));
    engine.segmentList = session.segmentList;
}

std::unique_ptr<QQuickView> tabView(MeetingTabViewModel &tab)
{
    std::unique_ptr<QQuickView> view(UiEngine::shared().createView());
    view->setInitialProperties({{u"host"_s, QVariant::fromValue<QObject *>(nullptr)}, {u"page"_s, QVariant::fromValue(static_cast<QObject *>(&tab))}});
    view->setSource(UiEngine::qmlUrl(u"meetings/MeetingTab.qml"_s));
    view->resize(760, 640);
    view->show();
    return view;
}

void BM_NewLineWith3000Lines(benchmark::State &state)
{
    const bool draw = state.range(0) != 0;
    FakeMeetingEngine engine;
    engine.active = true;
    fill(engine, meetingLines);
    MeetingTabViewModel tab(engine.services());
    std::unique_ptr<QQuickView> view = tabView(tab);
    view->grabWindow();
    FakeSessionEngine &session = engine.sessionEngine;
    int next = meetingLines;
    for (auto _ : state) {
        session.addSegment(testSegment(next, next * 3.6, u"A new line just transcribed."_s, next % 3));
        ++next;
        engine.setLevels(0.3f, 0.1f, u"180:00"_s); // the pill's tick
        QCoreApplication::processEvents();
        if (draw)
            benchmark::DoNotOptimize(view->grabWindow());
    }
}

void BM_ReviewOpensAfter3000Lines(benchmark::State &state)
{
    const bool withNotes = state.range(0) != 0; // without: the notes are being written, the transcript open
    for (auto _ : state) {
        state.PauseTiming();
        FakeMeetingEngine engine;
        engine.active = true;
        fill(engine, meetingLines);
        EnhancedMeetingNotes notes;
        notes.title = u"Quarterly plan"_s;
        notes.summary = u"We went through the plan."_s;
        notes.actionItems = {u"Send the draft"_s, u"Book the review"_s};
        if (withNotes)
            engine.sessionEngine.notes = notes;
        else
            engine.sessionEngine.wrappingUp = true;
        MeetingTabViewModel tab(engine.services());
        std::unique_ptr<QQuickView> view = tabView(tab);
        view->grabWindow();
        state.ResumeTiming();

        engine.setActive(false); // stopped: the review of the 3,000 lines
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view->grabWindow());

        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_NewLineWith3000Lines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewOpensAfter3000Lines)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The renderer and render loop the program picks on this display (QT_QUICK_BACKEND,
    // QSG_RHI_BACKEND and QSG_RENDER_LOOP set in the environment win, as there).
    SceneGraphChoice::chooseRenderLoop();
    QGuiApplication app(argc, argv);
    SceneGraphChoice::apply();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
