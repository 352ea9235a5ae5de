#include "DemoMain.h"

#include <QCoreApplication>
#include <QImage>
#include <QQuickWindow>
#include <QTimer>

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

void DemoMain::grabAfterSettle(QQuickWindow *window, std::function<bool()> ready) const
{
    const int settle = settleMs();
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
