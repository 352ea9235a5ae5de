// One step of the overlay pill at 30 a second: the controller's tick (new elapsed time or a
// breathing step) and a full repaint of the pill with every label, into an image the size of
// the window (1x, and 2x for a HiDPI screen). Goal: well under 1 ms a step. Runs on the offscreen platform.
#include "OverlayWindow.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

void flush()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

enum class Part { Both, TickOnly, PaintOnly };

void pillTick(benchmark::State &state, bool processing, Part part = Part::Both, int scale = 1)
{
    OverlayWindow overlay;
    qint64 now = 0;
    overlay.clock = [&now] { return now; };
    overlay.settings = [] { return OverlayWindow::Settings{true, true, u"de"_s}; };
    overlay.showRecording(true, u"Firefox"_s);
    overlay.showCommandMode();
    if (processing)
        overlay.showProcessing();
    flush();
    PillContentView *view = overlay.contentView();
    if (!view) {
        state.SkipWithError("no pill");
        return;
    }
    // The window's own rendering runs on Qt Quick's render thread; here the pill is painted
    // on this thread only, so the number is the step's own cost.
    overlay.window()->hide();
    QImage image(int(view->width() * scale), int(view->height() * scale), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        now += 33;
        if (part != Part::PaintOnly)
            overlay.tick();
        if (part == Part::TickOnly)
            continue;
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(scale, scale);
        view->paint(&painter);
    }
}

// At the screen's scale (1x) and on a 2x screen, recording and processing (breathing dot).
void BM_RecordingTick(benchmark::State &state) { pillTick(state, false, Part::Both, 1); }
void BM_ProcessingTick(benchmark::State &state) { pillTick(state, true, Part::Both, 1); }
void BM_RecordingTick2x(benchmark::State &state) { pillTick(state, false, Part::Both, 2); }
// The two halves apart.
void BM_TickOnly(benchmark::State &state) { pillTick(state, false, Part::TickOnly); }
void BM_PaintOnly(benchmark::State &state) { pillTick(state, false, Part::PaintOnly, 1); }

} // namespace

BENCHMARK(BM_RecordingTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessingTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordingTick2x)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintOnly)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
