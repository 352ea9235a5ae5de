// orvella-pill-demo: the overlay pill in each of its states and the AI answer card, for looking
// at them.
//   orvella-pill-demo [--screenshot FILE] [--settle-ms N]
// Without options the states follow each other on the screen, two seconds apart, in a loop.
// With --screenshot every state is shown once, grabbed (N ms per state, 900 by default), and
// all pictures are written to FILE as one sheet on a grey backdrop; the program then exits
// (status 1 when it could not write).
#include "DemoMain.h"
#include "OutsideTexts.h"
#include "OverlayWindow.h"
#include "PillContentView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Moves the demo's clock on between two queued pill operations (they run on the main thread
// in call order, so the time passes between them).
void advance(qint64 &clock, qint64 ms)
{
    QMetaObject::invokeMethod(qApp, [&clock, ms] { clock += ms; }, Qt::QueuedConnection);
}

struct Step {
    QString caption;
    std::function<void(OverlayWindow &, qint64 &clock)> show;
};

std::vector<Step> steps()
{
    return {
        {u"warming"_s, [](OverlayWindow &o, qint64 &) { o.showWarmingUp(false, u"Firefox"_s); }},
        {u"rec"_s, [](OverlayWindow &o, qint64 &clock) {
             o.showRecording(false);
             advance(clock, 3470);
         }},
        {u"rec, labels"_s, [](OverlayWindow &o, qint64 &clock) {
             o.settings = [] { return OverlayWindow::Settings{true, true, u"de"_s}; };
             o.showRecording(true, u"Firefox"_s);
             advance(clock, 12050);
         }},
        {u"rec, AI command"_s, [](OverlayWindow &o, qint64 &clock) {
             o.settings = [] { return OverlayWindow::Settings{true, false, u"auto"_s}; };
             o.showRecording(false, u"Terminal"_s);
             o.showCommandMode();
             advance(clock, 2500);
         }},
        {u"proc"_s, [](OverlayWindow &o, qint64 &clock) {
             o.showRecording(false);
             advance(clock, 4210);
             o.showProcessing();
         }},
        {u"proc, tap to stop"_s, [](OverlayWindow &o, qint64 &clock) {
             o.showRecording(false, u"Firefox"_s);
             advance(clock, 4210);
             o.showProcessing();
             advance(clock, 3000);
         }},
        {u"chunk progress"_s, [](OverlayWindow &o, qint64 &) {
             o.showRecording(false);
             o.showProcessing();
             o.showChunkProgress(2, 5);
         }},
        {u"meeting"_s, [](OverlayWindow &o, qint64 &) {
             o.hide();
             o.showMeeting();
             QTimer::singleShot(50, &o, [&o] { o.updateMeetingTime(3725); });
         }},
        {u"meeting, saving at quit"_s, [](OverlayWindow &o, qint64 &) {
             o.showMeeting();
             o.showSavingMeeting();
         }},
        {u"answer card"_s, [](OverlayWindow &o, qint64 &) {
             o.showResult(u"The capital of Australia is Canberra, not Sydney. It was chosen in 1908 as a "
                          "compromise between Sydney and Melbourne.\n\nMore: https://en.wikipedia.org/wiki/Canberra "
                          "or write to info@example.org."_s);
         }},
        {u"failure notice"_s, [](OverlayWindow &o, qint64 &) {
             o.showNotice(u"Transcription failed"_s,
                          u"Groq API error 500: {\"error\":\"internal\"} Nothing was typed; the recording is kept in "
                          "~/.murmo/failed_recordings."_s,
                          u"~/.murmo/failed_recordings"_s);
         }},
        {u"long answer (400 KB)"_s, [](OverlayWindow &o, qint64 &) {
             o.showResult(OutsideTexts::longLine(0, u"<b>Not bold</b> &amp; \u0645\u0631\u062D\u0628\u0627 \u4F60\u597D \U0001F600 "_s)
                          + u"See https://example.com/a and "_s.repeated(16'000));
         }},
    };
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"orvella-pill-demo"_s);

    const DemoMain demo(app, {.description = u"The Orvella overlay pill and answer card in every state."_s,
                              .defaultSettleMs = 900});

    OverlayWindow overlay;
    qint64 clock = 0;
    overlay.clock = [&clock] { return clock; };
    overlay.settings = [] { return OverlayWindow::Settings{true, false, u"auto"_s}; };
    const std::vector<Step> all = steps();
    std::size_t index = 0;

    if (!demo.screenshot()) {
        // Live: a real clock, each state for two seconds.
        overlay.clock = nullptr;
        OverlayWindow live;
        live.onCancel = [&live] { live.hide(); };
        QTimer timer;
        qint64 unused = 0;
        QObject::connect(&timer, &QTimer::timeout, &live, [&] {
            all[index].show(live, unused);
            std::printf("%s\n", qPrintable(all[index].caption));
            std::fflush(stdout);
            index = (index + 1) % all.size();
        });
        timer.start(2000);
        return app.exec();
    }

    std::vector<std::pair<QString, QImage>> shots;
    QTimer timer;
    bool shown = false;
    // Each state: show it, tick once, wait for the fade-in, grab.
    QObject::connect(&timer, &QTimer::timeout, &overlay, [&] {
        if (!shown) {
            all[index].show(overlay, clock);
            QTimer::singleShot(60, &overlay, [&overlay] { overlay.tick(); });
            shown = true;
            return;
        }
        // The first window can take a while to come up: wait until its fade-in is done.
        if (QQuickWindow *window = overlay.window()) {
            if (auto *content = window->findChild<QQuickItem *>(u"content"_s); content && content->opacity() < 1)
                return;
        }
        if (QQuickWindow *window = overlay.window())
            shots.emplace_back(all[index].caption, window->grabWindow());
        else
            std::fprintf(stderr, "orvella-pill-demo: nothing shown for %s\n", qPrintable(all[index].caption));
        shown = false;
        if (++index < all.size())
            return;
        timer.stop();

        const int scale = 2; // pictures large enough to look at
        int width = 0, height = 16;
        for (const auto &[caption, image] : shots) {
            width = std::max(width, image.width() + 180);
            height += image.height() + 16;
        }
        QImage sheet(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor(0x8a, 0x8f, 0x98));
        QPainter painter(&sheet);
        painter.scale(scale, scale);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        int y = 16;
        for (const auto &[caption, image] : shots) {
            painter.setPen(Qt::white);
            painter.drawText(QRectF(12, y, 160, image.height()), Qt::AlignVCenter, caption);
            painter.drawImage(QPointF(170, y), image);
            y += image.height() + 16;
        }
        painter.end();
        const bool saved = demo.save(sheet);
        QCoreApplication::exit(saved && shots.size() == all.size() ? 0 : 1);
    });
    timer.start(demo.settleMs());
    return app.exec();
}
