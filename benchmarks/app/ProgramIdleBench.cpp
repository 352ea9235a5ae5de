// The resident memory of the running program once set-up has finished and it sits idle: the
// real `orvella` in a private home folder, for a guest who finished onboarding, with the
// on-device model off. Run it inside tests/support/test-session. Goal: under 120 MB.
#include "AppLog.h"
#include "DataFolder.h"
#include "ResidentMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

void BM_IdleResidentMemory(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.path() + QStringLiteral("/.local/state"));
        // The markers of an onboarded guest, where the program looks for them.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_STATE_HOME", (home.path() + QStringLiteral("/.local/state")).toUtf8());
        DataFolder::ensureDataFolder();
        for (const char *marker : {".onboarded", ".guest", ".renamed_to_orv_v1"}) {
            QFile file(DataFolder::filePath(QString::fromLatin1(marker)));
            file.open(QIODevice::WriteOnly);
            file.write("1");
        }
        const QString log = logFilePath();

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(ORVELLA_PROGRAM), {});
        if (!program.waitForStarted()) {
            state.SkipWithError("orvella did not start");
            break;
        }
        QElapsedTimer timer;
        timer.start();
        bool ready = false;
        while (!ready && timer.elapsed() < 20'000) {
            QThread::msleep(50);
            QFile file(log);
            ready = file.open(QIODevice::ReadOnly) && file.readAll().contains("[Murmo] Ready.");
        }
        if (!ready) {
            program.kill();
            program.waitForFinished();
            state.SkipWithError("no \"Ready.\" line");
            break;
        }
        QThread::sleep(3); // warm-up tasks end, the program idles
        state.counters["rss_mb"] = residentMegabytes(program.processId());
        program.terminate();
        if (!program.waitForFinished(10'000))
            program.kill();
    }
}

} // namespace

BENCHMARK(BM_IdleResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
