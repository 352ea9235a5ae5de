// Time of one context snapshot when the focused field holds 5000 characters (goal: under
// 20 ms). "Live" reads a real window through X11 and AT-SPI and needs the test session:
//   tests/support/test-session build/benchmarks/platform/ContextReaderBench
// "Provider" is the snapshot's own work (grapheme limits, cursor cut) on a fake desktop.
#include "ContextReader.h"
#include "TestWindow.h"

#include <QApplication>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

QString field5000()
{
    QString text;
    const QString sentence = QStringLiteral("Grüße aus Köln 👋🏽, café\u0301 ok. ");
    while (text.size() < 5000)
        text += sentence;
    return text.left(5000);
}

class FixedProvider : public ContextReader::Provider
{
public:
    std::optional<App> frontmostApp() override { return App{QStringLiteral("Notes"), QStringLiteral("notes"), 1}; }
    Access focusedElement(qint64, Element *element) override
    {
        element->editable = element->textRole = true;
        element->text = text;
        element->cursor = 4000;
        return Access::Found;
    }
    QString windowTitle() override { return QStringLiteral("notes.txt"); }
    QString clipboardText() override { return text; }
    QString text = field5000();
};

void BM_ReadProvider(benchmark::State &state)
{
    FixedProvider provider;
    for (auto _ : state)
        benchmark::DoNotOptimize(ContextReader::read(provider));
}
BENCHMARK(BM_ReadProvider)->Unit(benchmark::kMillisecond);

void BM_ReadLive(benchmark::State &state)
{
    if (qEnvironmentVariable("ORVELLA_TEST_SESSION") != QLatin1String("1")) {
        state.SkipWithError("needs tests/support/test-session");
        return;
    }
    TestWindow window;
    if (!window.start() || !window.setText(TestWindow::Text, field5000()) || !window.focus(TestWindow::Text)) {
        state.SkipWithError(qPrintable(window.error()));
        return;
    }
    // Until the window's accessibility is up and the focus is known.
    for (int i = 0; i < 100 && ContextReader::read().existingText.isEmpty(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    qsizetype length = 0;
    for (auto _ : state)
        length = ContextReader::read().existingText.size();
    if (length == 0)
        state.SkipWithError("the field was never read");
}
BENCHMARK(BM_ReadLive)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariable("ORVELLA_TEST_SESSION") != QLatin1String("1"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
