// The settings page on the main thread: switching sections (the old section's cards destroyed,
// the new ones built, laid out) and flipping a switch (the settings model stores and writes
// config.json, the card's handler shows the toast). Goals: a section switch under 50 ms, a
// switch flip under 5 ms. Run it inside tests/support/test-session to draw on an X server
// (offscreen elsewhere); a temporary home keeps the user's files out of it.
#include "WindowServices.h"
#include "Config.h"
#include "HomeServices.h"
#include "HomeViewModel.h"
#include "HomeWindowController.h"
#include "HomeWindowViewModel.h"
#include "SceneGraphChoice.h"
#include "SettingsTab.h"

#include <QApplication>
#include <QDir>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

HomeWindowController *window()
{
    static HomeWindowController *controller = [] {
        HomeServices services = WindowServices::home();
        services.keychainLoad = [](const QString &) -> std::optional<QString> { return std::nullopt; };
        services.defaultInputDeviceName = [] { return u"Built-in Audio Analog Stereo"_s; };
        services.isExternalInputDevice = [] { return false; };
        auto *c = new HomeWindowController(services);
        c->show(HomeTab::Settings);
        QCoreApplication::processEvents();
        return c;
    }();
    return controller;
}

SettingsTab *page() { return qobject_cast<SettingsTab *>(window()->model()->page()); }

void BM_SwitchSection(benchmark::State &state)
{
    const SettingsSection sections[] = {SettingsSection::General, SettingsSection::Writing, SettingsSection::Voice,
                                        SettingsSection::Account};
    int next = 0;
    for (auto _ : state) {
        page()->setSection(sections[next++ % 4]);
        // Layout and polish happen before the next frame; run them now.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SwitchSection)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_SwitchFlip(benchmark::State &state)
{
    page()->setSection(SettingsSection::General);
    QCoreApplication::processEvents();
    HomeViewModel *vm = window()->model()->settings();
    for (auto _ : state) {
        vm->setSilenceNotification(!vm->silenceNotification());
        benchmark::DoNotOptimize(page()->toastMessage());
    }
    // The file is written off the main thread; its writes are not part of a flip.
    Config::shared().flush();
    QCoreApplication::processEvents();
    if (!page()->toastMessage().startsWith(u"Silence alert"_s))
        state.SkipWithError("no toast");
}
BENCHMARK(BM_SwitchFlip)->Unit(benchmark::kMicrosecond)->Iterations(500);

// The part of a flip that waits on the disk: config.json written and flushed.
void BM_ConfigSave(benchmark::State &state)
{
    for (auto _ : state) {
        Config::shared().saveInBackground();
        benchmark::DoNotOptimize(Config::shared().flush());
    }
}
BENCHMARK(BM_ConfigSave)->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
