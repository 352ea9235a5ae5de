/*
 * Parses the options the demo programs share and takes their screenshot. grabAfterSettle() starts
 * at a swapped frame, waits the settling time, polls an optional condition, then saves the picture
 * and ends the event loop with the result as exit status. settled() supplies such a condition,
 * which remembers the previous picture between calls.
 */
#include "DemoMain.h"

#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

DemoMain::DemoMain(QCoreApplication &app, Params params)
    : screenshotOption_(u"screenshot"_s, u"Write a picture of the window to FILE and exit."_s, u"file"_s),
      settleOption_(u"settle-ms"_s, u"Wait this long before the picture (ms)."_s, u"ms"_s,
                    QString::number(params.defaultSettleMs))
{
    parser_.setApplicationDescription(params.description);
    parser_.addHelpOption();
    parser_.addOptions(params.options);
    parser_.addOptions({screenshotOption_, settleOption_});
    parser_.process(app);
}

bool DemoMain::save(const QImage &image) const
{
    const QString file = screenshotFile();
    const bool saved = !image.isNull() && image.save(file);
    if (!saved)
        std::fprintf(stderr, "%s: could not write %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(file));
    return saved;
}

namespace {

// A piece still on its way: a host or list `loading`, or a Reveal (its content item is named
// "revealContent") whose delay has not run out or whose fade has not ended.
bool anyLoading(const QQuickItem *item)
{
    if (item->property("loading").toBool())
        return true;
    if (item->objectName() == u"revealContent" && item->isVisible() && item->opacity() < 1)
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(), [](const QQuickItem *child) { return anyLoading(child); });
}

} // namespace

std::function<bool()> DemoMain::settled(QQuickWindow *window)
{
    // The first call, and the first after something was loading, has no picture to compare with
    // and returns false, so at least two grabs are needed.
    return [window, last = QImage()]() mutable {
        if (anyLoading(window->contentItem())) {
            last = QImage();
            return false;
        }
        QImage now = window->grabWindow();
        const bool same = !last.isNull() && now == last;
        last = std::move(now);
        return same;
    };
}

void DemoMain::grabAfterSettle(QQuickWindow *window, std::function<bool()> ready) const
{
    const int settle = settleMs();
    // Connected for a single shot, since every later frame would otherwise start its own wait and
    // grab. The lambdas hold a plain `this`, so the DemoMain must live until the picture is taken.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [this, window, settle, ready = std::move(ready)] {
            QTimer::singleShot(settle, window, [this, window, ready] {
                auto grab = [this, window] { QCoreApplication::exit(save(window->grabWindow()) ? 0 : 1); };
                if (!ready || ready()) {
                    grab();
                    return;
                }
                auto *poll = new QTimer(window);
                poll->setInterval(50);
                // This copy of `ready` is made after the call above, so with settled() it already
                // carries that call's picture and the first poll, 50 ms later, can match it.
                QObject::connect(poll, &QTimer::timeout, window, [poll, ready, grab] {
                    if (ready()) {
                        poll->stop();
                        grab();
                    }
                });
                poll->start();
            });
        },
        Qt::SingleShotConnection);
}
