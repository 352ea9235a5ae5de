// The waits the user sits through with a spinner on screen, each at rest: the share of one core
// the process spends (user and system time over wall time) and the frames it draws a second,
// over 6 s once the wait has begun (goal: under 5 % of a core with the program's renderer).
// The X server's own time for putting the frames on screen is not counted. Run it inside
// tests/support/test-session (the session's X server); it picks the renderer and render loop as
// the program does (the software renderer on Xvfb).
//   BM_SignInWindowWaiting: the sign-in window while the browser has the Google sign-in.
//   BM_LoginStepWaiting: the onboarding's login step, the same wait.
//   BM_OfflineSetupSpinner: the spinner the Intelligence card shows while the on-device model
//     is set up, at the card's size, alone in a window.
#include "LoginStepViewModel.h"
#include "OnboardingViewModel.h"
#include "OnboardingWindowController.h"
#include "SceneGraphChoice.h"
#include "SignInWindowController.h"
#include "UiEngine.h"
#include "WindowServices.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void spin(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// The event loop alone for 6 s, as in the program (no tick of the benchmark's own), per
// iteration; `window`'s frames counted.
void measureAtRest(benchmark::State &state, QQuickWindow *window)
{
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; }, Qt::DirectConnection);
    spin(1500); // the wait has come in
    for (auto _ : state) {
        frames = 0;
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(6000, &loop, &QEventLoop::quit);
        loop.exec();
        const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        state.counters["core_percent"] = 100 * (processCpuSeconds() - cpuBefore) / wallSeconds;
        state.counters["frames_per_s"] = frames / wallSeconds;
    }
}

void BM_SignInWindowWaiting(benchmark::State &state)
{
    SignInWindowController controller({
        .googleSignIn = [](SignInProviders::Completion) {}, // the browser never answers
        .googleCancel = [] {},
        .appleSignIn = [](SignInProviders::Completion) {},
        .appleCancel = [] {},
    });
    controller.show([](const QString &, const QString &) {}, [](bool) {});
    controller.model()->startGoogleSignIn();
    measureAtRest(state, controller.window());
    controller.model()->dismiss();
    spin(100);
}
BENCHMARK(BM_SignInWindowWaiting)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoginStepWaiting(benchmark::State &state)
{
    OnboardingWindowController::Params params;
    params.services = WindowServices::onboarding();
    params.services.steps = {};
    params.services.runInBackground = [](std::function<void()>) {};
    params.services.keychainLoad = [](const QString &) { return std::optional<QString>(); };
    params.services.signIn.googleSignIn = [](SignInProviders::Completion) {}; // the browser never answers
    params.services.signIn.googleCancel = [] {};
    params.quit = [] {};
    OnboardingWindowController controller(params);
    controller.show(0, false, false, {}, [] {});
    spin(500);
    auto *login = qobject_cast<LoginStepViewModel *>(controller.model()->stepPage());
    if (!login) {
        state.SkipWithError("the login step did not come in");
        return;
    }
    login->signInWithGoogle();
    measureAtRest(state, controller.window());
    login->cancelSignIn();
    controller.model()->state()->finish();
    spin(100);
}
BENCHMARK(BM_LoginStepWaiting)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OfflineSetupSpinner(benchmark::State &state)
{
    QQmlComponent component(UiEngine::shared().engine());
    component.setData(R"(
        import QtQuick
        import Orvella.Design
        Window {
            width: 320; height: 80; visible: true
            color: WarmPalette.card
            WarmSpinner { anchors.centerIn: parent; scale: 0.7 }
        })", QUrl());
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    measureAtRest(state, window);
}
BENCHMARK(BM_OfflineSetupSpinner)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // The renderer and render loop the program picks on this display (QT_QUICK_BACKEND,
    // QSG_RHI_BACKEND and QSG_RENDER_LOOP set in the environment win, as there).
    SceneGraphChoice::chooseRenderLoop();
    QApplication app(argc, argv);
    SceneGraphChoice::apply();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
