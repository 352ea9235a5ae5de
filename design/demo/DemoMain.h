#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>

#include <functional>

class QCoreApplication;
class QImage;
class QQuickWindow;

// The command line and the picture step that every development program shares (the design
// kit's gallery, the pill demo, the sign-in preview):
//   <program> [own options] [--screenshot FILE] [--settle-ms N]
// With --screenshot the program draws its window, lets it settle (animations finish), writes
// FILE and exits with status 0, or 1 when the picture could not be written.
class DemoMain final
{
public:
    struct Params
    {
        QString description;
        int defaultSettleMs = 1500;
        QList<QCommandLineOption> options; // the program's own
    };

    // Parses the command line of `app` (exits on --help or an unknown option).
    DemoMain(QCoreApplication &app, Params params);

    const QCommandLineParser &parser() const { return parser_; }
    QString value(const QString &option) const { return parser_.value(option); }
    bool screenshot() const { return parser_.isSet(screenshotOption_); }
    QString screenshotFile() const { return parser_.value(screenshotOption_); }
    int settleMs() const { return parser_.value(settleOption_).toInt(); }

    // Once `window` has drawn its first frame, waits settleMs(), grabs the window, writes the
    // picture and ends the event loop. The settling time counts from the first frame, since
    // starting the renderer can take a while on a software GL. With `ready`, the picture waits
    // further until it holds (an entry animation finished however busy the machine is).
    void grabAfterSettle(QQuickWindow *window, std::function<bool()> ready = {}) const;
    // A `ready` for grabAfterSettle(): true once no item of the window is `loading` (a page host
    // building its piece between frames, a list reading its rows) or still revealing (Reveal),
    // and the window's picture is the same at two polls in a row (every other fade and spring
    // has ended).
    static std::function<bool()> settled(QQuickWindow *window);
    // Writes `image` to the screenshot file; false (with a line on stderr) when it could not.
    bool save(const QImage &image) const;

private:
    QCommandLineParser parser_;
    const QCommandLineOption screenshotOption_;
    const QCommandLineOption settleOption_;
};
