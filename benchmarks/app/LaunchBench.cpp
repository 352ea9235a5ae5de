// Launch to "Ready." with the real controllers (recorder, pill, hotkey listener, dictation)
// for a guest who finished onboarding, in a private home folder; the on-device model is not
// loaded (offline mode off) and the welcome-back card is shown after the clock stops. Also
// reports the resident memory of this process with all the launched delegates ("rss_mb"; the
// running program alone: ProgramIdleBench). Goal: under 500 ms.
#include "Config.h"
#include "AppDelegate.h"
#include "DataFolder.h"
#include "EngineServices.h"
#include "GuestMode.h"
#include "OnboardingMarkers.h"
#include "ResidentMemory.h"
#include "SceneGraphChoice.h"
#include "Tasks.h"
#include "WelcomeBack.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_LaunchToReady(benchmark::State &state)
{
    std::vector<std::unique_ptr<AppDelegate>> delegates;
    for (auto _ : state) {
        // Every launch is the process's first: the single instance is claimed once.
        AppDelegate::Environment env;
        env.claimSingleInstance = [] { return true; };
        // The clock stops at "Ready.": the welcome-back card comes after it.
        AppDelegate *launched = nullptr;
        bool paused = false;
        env.showWelcomeBack = [&] {
            state.PauseTiming();
            paused = true;
            WelcomeBack::show(EngineServices::welcomeBack(), launched->welcomeBackCallbacks(), Config::shared().hotkey());
        };
        auto delegate = std::make_unique<AppDelegate>(std::move(env));
        launched = delegate.get();
        delegate->launch();
        if (!paused)
            state.PauseTiming();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        delegates.push_back(std::move(delegate));
        state.ResumeTiming();
    }
    Tasks::waitForAll();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    state.counters["rss_mb"] = residentMegabytes();
}

} // namespace

BENCHMARK(BM_LaunchToReady)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_STATE_HOME", (home.path() + QStringLiteral("/.local/state")).toUtf8());
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SceneGraphChoice::apply(); // as the program does
    markGuestMode();
    writeOnboardedFlag();
    QFile marker(DataFolder::filePath(QStringLiteral(".renamed_to_orv_v1")));
    marker.open(QIODevice::WriteOnly);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
