// From the hotkey's release to the paste keys sent: the program's own time, without the fixed
// 50 ms that the paste key is held down. Needs an X display with XTest (run it inside
// tests/support/test-session); the keys go to whatever has the focus there.
//
//   tests/support/test-session build/benchmarks/app/TextInsertionBench
#include "HotkeyListener.h"
#include "TextInsertion.h"
#include "XInputKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr double kFixedWaitSeconds = 0.050; // the paste key's hold

const QString kText = QStringLiteral(
    "Please send the quarterly numbers to the finance team before Friday and copy Maria.");

// The user's clipboard, owned by another application (xclip) or by this one.
void userCopies(bool fromAnotherApplication)
{
    if (!fromAnotherApplication) {
        QGuiApplication::clipboard()->setText(QStringLiteral("the user's text"));
        return;
    }
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    xclip.waitForStarted();
    xclip.write("the user's text");
    xclip.closeWriteChannel();
    xclip.waitForFinished();
    // xclip takes the clipboard after it forks: wait until it answers (this process may be the
    // owner it asks meanwhile, so keep handling events).
    for (int attempt = 0; attempt < 100; ++attempt) {
        QProcess reader;
        reader.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
        while (!reader.waitForFinished(5))
            QCoreApplication::processEvents();
        if (reader.readAllStandardOutput() == "the user's text")
            break;
    }
    QCoreApplication::processEvents();
}

void releaseToPaste(benchmark::State &state)
{
    const bool foreign = state.range(0) != 0;
    HotkeyListener listener(QStringLiteral("ctrl_l"));
    listener.onRelease = [] { insertText(kText, QStringLiteral("Hello,")); };
    for (auto _ : state) {
        userCopies(foreign);
        listener.handleRawKey(XKeysym::ControlL, true);
        QElapsedTimer timer;
        timer.start();
        listener.handleRawKey(XKeysym::ControlL, false);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(std::max(0.0, seconds - kFixedWaitSeconds));
        // Answer whatever asked for the text, and drop the pending restore.
        QCoreApplication::processEvents();
    }
    state.SetLabel(foreign ? "clipboard of another application" : "own clipboard");
}
BENCHMARK(releaseToPaste)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs an X display: run it inside tests/support/test-session\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
