// orvella-signin-preview: the sign-in window in one of its states, with providers that never
// answer (nothing is opened in a browser), for looking at the window.
//   orvella-signin-preview [--state choosing|waiting|error] [--screenshot FILE] [--settle-ms N]
// With --screenshot the window is drawn, left to settle, written to FILE, and the program exits
// (status 1 when the file could not be written).
#include "DemoMain.h"
#include "SignInWindowController.h"

#include <QGuiApplication>
#include <QQuickView>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"orvella-signin-preview"_s);

    const DemoMain demo(app, {.description = u"The Orvella sign-in window in one of its states."_s,
                              .defaultSettleMs = 1500,
                              .options = {{u"state"_s, u"choosing, waiting or error."_s, u"name"_s, u"choosing"_s}}});
    const QString state = demo.value(u"state"_s);
    if (state != u"choosing" && state != u"waiting" && state != u"error") {
        std::fprintf(stderr, "orvella-signin-preview: unknown state \"%s\"\n", qPrintable(state));
        return 2;
    }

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
    if (state != u"choosing")
        controller.model()->startAppleSignIn();
    if (state == u"error")
        pending({.ok = false, .errorDescription = u"Login timed out"_s});

    if (demo.screenshot())
        demo.grabAfterSettle(view);
    return app.exec();
}
