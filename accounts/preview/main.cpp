// orvella-signin-preview: the sign-in window in one of its states, with providers that never
// answer (nothing is opened in a browser), for looking at the window.
//   orvella-signin-preview [--state choosing|waiting|error] [--screenshot FILE] [--settle-ms N]
// With --screenshot the window is drawn, left to settle, written to FILE, and the program exits
// (status 1 when the file could not be written).
#include "SignInWindowController.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QQuickView>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Statically linked QML plugins are registered through these imports; without them the window's
// QML could not find its modules.
Q_IMPORT_QML_PLUGIN(Orvella_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvella_AccountsPlugin)

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"orvella-signin-preview"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"The Orvella sign-in window in one of its states."_s);
    parser.addHelpOption();
    const QCommandLineOption stateOption(u"state"_s, u"choosing, waiting or error."_s, u"name"_s, u"choosing"_s);
    const QCommandLineOption screenshotOption(u"screenshot"_s, u"Write a picture of the window to FILE and exit."_s,
                                              u"file"_s);
    const QCommandLineOption settleOption(u"settle-ms"_s, u"Wait this long before the picture (ms)."_s, u"ms"_s,
                                          u"1500"_s);
    parser.addOptions({stateOption, screenshotOption, settleOption});
    // Prints and exits by itself for --help or an unknown option, so only well-formed options get
    // past this line.
    parser.process(app);
    const QString state = parser.value(stateOption);
    if (state != u"choosing" && state != u"waiting" && state != u"error") {
        std::fprintf(stderr, "orvella-signin-preview: unknown state \"%s\"\n", qPrintable(state));
        return 2;
    }

    // Declared before the controller because the provider lambdas hold it by reference; it is
    // therefore destroyed after the controller.
    SignInProviders::Completion pending;
    SignInProviders providers{
        .googleSignIn = [&pending](SignInProviders::Completion c) { pending = std::move(c); },
        .googleCancel = [] {},
        .appleSignIn = [&pending](SignInProviders::Completion c) { pending = std::move(c); },
        .appleCancel = [] {},
    };
    SignInWindowController controller(providers);
    controller.show([](const QString &, const QString &) {}, [](bool) { QCoreApplication::quit(); });
    QQuickView *view = controller.window();
    if (!view || view->status() != QQuickView::Ready)
        return 1;
    // Both "waiting" and "error" start from a pending sign-in: the model calls the appleSignIn
    // above, which only stores the completion. With nobody answering, the window stays in its
    // waiting state.
    if (state != u"choosing")
        controller.model()->startAppleSignIn();
    // Needs the completion stored by the step above, since calling an empty std::function throws.
    // Answering it with a failure moves the window from waiting to its error state.
    if (state == u"error")
        pending({.ok = false, .errorDescription = u"Login timed out"_s});

    if (parser.isSet(screenshotOption)) {
        const QString file = parser.value(screenshotOption);
        // Text that is not a number gives 0, so the picture is then taken on the next pass of the
        // event loop.
        const int settleMs = parser.value(settleOption).toInt();
        // The settle time counts from the first frame shown, not from program start. frameSwapped
        // can come from the render thread; naming the view as context brings the lambda to the
        // view's thread, where the timer and grabWindow() belong. The single-shot connection keeps
        // later frames from starting more timers and writing the file again.
        QObject::connect(
            view, &QQuickWindow::frameSwapped, view,
            [view, file, settleMs] {
                QTimer::singleShot(settleMs, view, [view, file] {
                    const QImage image = view->grabWindow();
                    // A failed grab gives a null image and counts as a failed save. The picture
                    // format follows from the file name's suffix, so a name with an unknown one
                    // ends with status 1 too.
                    const bool saved = !image.isNull() && image.save(file);
                    if (!saved)
                        std::fprintf(stderr, "orvella-signin-preview: could not write %s\n", qPrintable(file));
                    QCoreApplication::exit(saved ? 0 : 1);
                });
            },
            Qt::SingleShotConnection);
    }
    return app.exec();
}
