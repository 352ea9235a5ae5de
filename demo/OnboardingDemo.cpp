// orvella-onboarding-demo: the onboarding window at one of its steps, for looking at it.
//   orvella-onboarding-demo [--step N] [--voice-profile-only] [--screenshot FILE] [--settle-ms N]
// The window runs on the real services (keyring, settings, backend when configured); finishing
// or closing it ends the program. With --screenshot the window is drawn, left to settle, written
// to FILE, and the program exits (status 1 when the file could not be written); on the login
// step it then prints where the illustration lies in the picture ("hero-canvas X Y SCALE").
#include "DemoMain.h"
#include "OnboardingWindowController.h"
#include "SceneGraphChoice.h"
#include "SoundServerChoice.h"
#include "WindowServices.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    // The renderer and render loop the program picks on this display: the pictures show what
    // users see.
    SceneGraphChoice::chooseRenderLoop();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"orvella-onboarding-demo"_s);
    SceneGraphChoice::apply();

    const DemoMain demo(app, {.description = u"The Orvella onboarding window at one of its steps."_s,
                              .defaultSettleMs = 1500,
                              .options = {{u"step"_s, u"The step to open at (0 to 11)."_s, u"N"_s, u"0"_s},
                                          {u"voice-profile-only"_s, u"Run only the voice-profile part."_s},
                                          {u"search"_s, u"The language step's search text."_s, u"text"_s},
                                          {u"hero-time"_s, u"The login illustration frozen at this time (seconds)."_s, u"seconds"_s},
                                          {u"hotkey"_s, u"The hotkey to show (ctrl_l, cmd_r, ...), not saved."_s, u"name"_s},
                                          {u"login-state"_s, u"The login step waiting or with an error (sign-in flows that never answer)."_s, u"waiting|error"_s}}});
    bool ok = false;
    const int step = demo.value(u"step"_s).toInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "orvella-onboarding-demo: --step takes a number\n");
        return 2;
    }
    const bool voiceProfileOnly = demo.parser().isSet(u"voice-profile-only"_s);

    // With --login-state the sign-in flows never open a browser: the picture shows the step's state.
    const QString loginState = demo.value(u"login-state"_s);
    SignInProviders::Completion pending;
    OnboardingWindowController::Params params;
    SoundServerChoice::install(); // the microphone as the program sees it
    params.services = WindowServices::onboarding();
    if (!loginState.isEmpty())
        params.services.signIn = {
            .googleSignIn = [&pending](SignInProviders::Completion c) { pending = std::move(c); },
            .googleCancel = [] {},
            .appleSignIn = [&pending](SignInProviders::Completion c) { pending = std::move(c); },
            .appleCancel = [] {},
        };
    OnboardingWindowController controller(params);
    controller.show(step, voiceProfileOnly, step > 0, {}, [] { QCoreApplication::quit(); });
    QQuickWindow *window = controller.window();
    if (!window)
        return 1;
    auto *view = window->findChild<QQuickItem *>(u"onboardingView"_s);
    auto *stepItem = view ? view->property("currentStepItem").value<QQuickItem *>() : nullptr;
    QObject *stepModel = stepItem ? stepItem->property("page").value<QObject *>() : nullptr;
    if (stepModel && !loginState.isEmpty()) {
        QMetaObject::invokeMethod(stepModel, "signInWithGoogle");
        if (loginState == u"error" && pending)
            pending({.ok = false, .errorDescription = u"Failed to exchange code for tokens"_s});
    }
    if (demo.parser().isSet(u"hero-time"_s) || demo.parser().isSet(u"hotkey"_s)) {
        if (QObject *hero = window->findChild<QObject *>(u"hero"_s)) {
            if (demo.parser().isSet(u"hotkey"_s))
                hero->setProperty("hotkey", demo.value(u"hotkey"_s));
            if (demo.parser().isSet(u"hero-time"_s))
                hero->setProperty("frozenAt", demo.value(u"hero-time"_s).toDouble());
        }
    }
    if (demo.parser().isSet(u"search"_s)) {
        if (stepModel)
            stepModel->setProperty("query", demo.value(u"search"_s));
    }
    // Where the illustration's 480 x 300 canvas lies in the picture, for the tests that probe
    // its pixels: kept at every frame, printed as "hero-canvas X Y SCALE" (picture pixels) once
    // the picture is written (the window's items are gone by then).
    QPointF heroOrigin;
    double heroScale = 0;
    if (demo.screenshot()) {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&, w = window] {
            if (const QQuickItem *hero = w->findChild<QQuickItem *>(u"hero"_s)) {
                const double ratio = w->devicePixelRatio();
                heroOrigin = hero->mapToScene(QPointF(0, 0)) * ratio;
                heroScale = (hero->mapToScene(QPointF(hero->width(), 0)).x() * ratio - heroOrigin.x()) / 480;
            }
        });
        // On the login step, not before the illustration has come in (its fade and scale), on a
        // machine however busy.
        demo.grabAfterSettle(window, [w = window] {
            const QQuickItem *frame = w->findChild<QQuickItem *>(u"heroFrame"_s);
            return !frame || (frame->opacity() == 1 && frame->scale() == 1);
        });
    }
    const int status = app.exec();
    // Read by programs: the numbers with a decimal point in every locale (QApplication has set
    // the C library's numeric locale from the environment, a decimal comma under de_DE).
    if (heroScale > 0)
        std::fputs(QString::asprintf("hero-canvas %.3f %.3f %.5f\n", heroOrigin.x(), heroOrigin.y(), heroScale)
                       .toUtf8()
                       .constData(),
                   stdout);
    return status;
}
