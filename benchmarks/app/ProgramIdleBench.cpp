// The running program as a whole: the real `orvella` in a private home folder, for a guest who
// finished onboarding, with the on-device model off. Run it inside tests/support/test-session.
//  - BM_ProcessLaunchToReady: from the exec to the "Ready." log line, the wall time and the
//    CPU time of the process (all its threads, and children it waited for). Goal: under
//    300 ms wall and 250 ms CPU at a quiet load. "cpu_settled_ms": the CPU time 3 s after
//    "Ready.", with the work the launch left to tasks (the warm-up) done.
//    "/1" launches a heavy home instead: 200,000 dictations in the statistics and 10,000 words
//    in the dictionary (mirrored in the settings, as the program keeps them). Goal: within
//    1.3 times the empty home's ("/0") wall time; nothing the launch waits for grows with the
//    user's data.
//  - BM_LaunchHeavyBesideEmpty: the same launches as alternating pairs, a heavy home then an
//    empty one (the order turning each pair), with a tray host: the wall time to "Ready.", the
//    main thread's processor time until then ("main_cpu_ms") and 3 s later, the welcome-back
//    card shown and the stores loaded meanwhile ("main_cpu_settled_ms"), medians, and the
//    median of the pairs' wall-time ratios. Goal: within 1.3 times. "/1" runs the program that
//    ORVELLA_BENCH_REFERENCE_PROGRAM names (a build of the code before) the same way, so that
//    both ratios come from one run.
//  - BM_IdleResidentMemory: the resident memory once set-up has finished and it sits idle.
//    Goal: under 120 MB.
#include "ResidentMemory.h"
#include "Stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

// The program's environment for a fresh `home`, with the markers of an onboarded guest written
// where the program looks for them. The folders are named here, not taken from DataFolder or
// logFilePath(): those keep the folder they first computed for the life of this process, so a
// second benchmark of the same run would write its markers into the first one's home (and its
// program, finding none, would show the sign-in window).
struct GuestHome {
    QProcessEnvironment env;
    QString logFile;
};

GuestHome onboardedGuestHome(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString config = home + QStringLiteral("/.config");
    const QString state = home + QStringLiteral("/.local/state");
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_STATE_HOME"), state);
    const QString dataFolder = home + QStringLiteral("/.murmo"); // DataFolder's, under this HOME
    QDir().mkpath(dataFolder);
    QFile::setPermissions(dataFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const char *marker : {".onboarded", ".guest", ".renamed_to_orv_v1"}) {
        QFile file(dataFolder + u'/' + QString::fromLatin1(marker));
        file.open(QIODevice::WriteOnly);
        file.write("1");
    }
    // The settings of a returning user: a launch that finds none writes them first.
    QFile settings(dataFolder + QStringLiteral("/config.json"));
    settings.open(QIODevice::WriteOnly);
    settings.write(R"({"device_id":"9A3F6C1E-52B4-4D0B-8E61-0C7D2F4A9B13"})");
    return {env, state + QStringLiteral("/Orvella/Orvella.log")}; // logFilePath()'s, under this HOME
}

// The files of a heavy home, written once per run: `stats.json` with 200,000 dictations in the
// program's own layout, `vocabulary2.json` with 10,000 words of two spoken forms each, and
// `config.json` holding the settings' mirror of those words.
struct HeavyHome {
    QTemporaryDir dir;
    QStringList names{QStringLiteral("stats.json"), QStringLiteral("vocabulary2.json"), QStringLiteral("config.json")};

    HeavyHome()
    {
        constexpr int dictations = 200'000;
        constexpr int words = 10'000;
        const QByteArray text = "Please send the quarterly numbers to the finance team before Friday and copy Maria on the "
                                "thread so that she can check the totals against the budget we agreed last month.";
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
        QByteArray history = "[";
        history.reserve(qsizetype(dictations) * 560);
        std::map<QString, std::array<double, 3>> daily;
        for (int i = 0; i < dictations; ++i) {
            const QDateTime ts = start.addSecs(qint64(i) * 170);
            history += i == 0 ? "\n        {" : ",\n        {";
            history += "\n            \"duration\": 12.0,\n            \"entry_id\": \"";
            history += QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
            history += "\",\n            \"full_text\": \"" + text + "\",\n            \"synced\": true";
            history += ",\n            \"text_preview\": \"" + text.left(80) + "\",\n            \"ts\": \"";
            history += ts.toString(Qt::ISODate).toLatin1();
            history += "\",\n            \"words\": 31,\n            \"wpm\": 155.0\n        }";
            auto &bucket = daily[Stats::dayKey(ts)];
            bucket[0] += 31;
            bucket[1] += 1;
            bucket[2] += 12.0;
        }
        history += "\n    ]";
        QByteArray days = "{";
        for (const auto &[key, bucket] : daily) {
            days += days.size() == 1 ? "\n        \"" : ",\n        \"";
            days += key.toLatin1() + "\": {\n            \"duration\": " + QByteArray::number(bucket[2], 'f', 1)
                + ",\n            \"sessions\": " + QByteArray::number(qint64(bucket[1]))
                + ",\n            \"words\": " + QByteArray::number(qint64(bucket[0])) + "\n        }";
        }
        days += "\n    }";
        write(QStringLiteral("stats.json"),
              "{\n    \"history\": " + history + ",\n    \"daily\": " + days + ",\n    \"total_duration_secs\": "
                  + QByteArray::number(12.0 * dictations, 'f', 1) + ",\n    \"total_sessions\": "
                  + QByteArray::number(dictations) + ",\n    \"total_words\": " + QByteArray::number(31LL * dictations)
                  + "\n}\n");

        QByteArray vocabulary = "[";
        QByteArray mirror = "{\"device_id\":\"9A3F6C1E-52B4-4D0B-8E61-0C7D2F4A9B13\",\"custom_vocabulary\":[";
        for (int i = 0; i < words; ++i) {
            const QByteArray word = "Term" + QByteArray::number(i);
            const QByteArray spoken = "spoken term " + QByteArray::number(i);
            char id[37];
            std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
            vocabulary += (i ? "," : "") + QByteArray("{\"id\":\"") + id + "\",\"word\":\"" + word
                + "\",\"variants\":[\"" + spoken + "\",\"" + spoken + " two\"],\"source\":\"manual\","
                  "\"addedAt\":\"2025-03-01T09:30:00Z\",\"hits\":0}";
            mirror += (i ? ",\"" : "\"") + word + "\"";
        }
        write(QStringLiteral("vocabulary2.json"), vocabulary + "]");
        write(QStringLiteral("config.json"), mirror + "]}");
    }

    void write(const QString &name, const QByteArray &content)
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
    }

    // Copies the files into the data folder of `home` (made by onboardedGuestHome).
    void seed(const QString &home) const
    {
        for (const QString &name : names) {
            QFile::remove(home + QStringLiteral("/.murmo/") + name);
            QFile::copy(dir.filePath(name), home + QStringLiteral("/.murmo/") + name);
        }
    }
};

// The CPU time of process `pid` so far in ms: its threads' user and system time, the ended
// ones' included, and that of the children it has waited for.
double processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // After the command's closing parenthesis: fields 3 onwards; utime, stime, cutime and
    // cstime are 14 to 17.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 15)
        return 0;
    qint64 ticks = 0;
    for (int i = 11; i <= 14; ++i)
        ticks += fields[i].toLongLong();
    return 1000.0 * double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

void BM_ProcessLaunchToReady(benchmark::State &state)
{
    std::vector<double> walls;
    std::vector<double> cpus;
    std::vector<double> settled;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        const QProcessEnvironment env = onboardedGuestHome(home.path()).env;
        if (state.range(0) == 1) {
            static const HeavyHome heavy;
            heavy.seed(home.path());
        }
        QProcess program;
        program.setProcessEnvironment(env);
        program.setReadChannel(QProcess::StandardError);
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        program.start(QStringLiteral(ORVELLA_PROGRAM), {});
        QByteArray output;
        // The log reaches stderr as it is written: the line is seen the moment it is logged.
        while (!output.contains("[Murmo] Ready.") && program.state() != QProcess::NotRunning
               && timer.elapsed() < 60'000) {
            program.waitForReadyRead(100);
            output += program.readAllStandardError();
        }
        const double wall = double(timer.nsecsElapsed()) / 1e6;
        const double cpu = processCpuMs(program.processId());
        state.SetIterationTime(wall / 1000);
        state.PauseTiming();
        if (!output.contains("[Murmo] Ready.")) {
            program.kill();
            program.waitForFinished();
            state.SkipWithError("no \"Ready.\" line");
            break;
        }
        walls.push_back(wall);
        cpus.push_back(cpu);
        QThread::sleep(3);
        settled.push_back(processCpuMs(program.processId()));
        program.terminate();
        if (!program.waitForFinished(10'000)) {
            program.kill();
            program.waitForFinished();
        }
        state.ResumeTiming();
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["wall_median_ms"] = median(walls);
    state.counters["cpu_median_ms"] = median(cpus);
    state.counters["cpu_worst_ms"] = cpus.empty() ? 0.0 : *std::max_element(cpus.begin(), cpus.end());
    state.counters["cpu_settled_ms"] = median(settled);
}

// Processor time of the process's main thread so far, in ms (its thread id is the process id).
double mainThreadCpuMs(qint64 pid)
{
    QFile schedstat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!schedstat.open(QIODevice::ReadOnly))
        return 0;
    return double(schedstat.readAll().split(' ').value(0).toLongLong()) / 1e6;
}

// A tray host for the session unless one runs: without one the program opens its main window
// in the welcome-back card's place, ten seconds later.
struct TrayHost {
    QProcess tray;
    TrayHost()
    {
        if (QProcess::execute(QStringLiteral("pgrep"), {QStringLiteral("-x"), QStringLiteral("trayer")}) != 0
            && QProcess::execute(QStringLiteral("pgrep"), {QStringLiteral("-x"), QStringLiteral("stalonetray")}) != 0)
            tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--height"),
                                                   QStringLiteral("24")});
    }
    ~TrayHost()
    {
        if (tray.state() != QProcess::NotRunning) {
            tray.terminate();
            tray.waitForFinished(5'000);
        }
    }
};

struct Launch {
    double wallMs = 0;
    double mainCpuMs = 0;
    double mainCpuSettledMs = 0;
};

// One launch of `programPath` in a fresh home (heavy or empty), to "Ready." and 3 s on.
std::optional<Launch> launchOnce(const QString &programPath, bool heavy)
{
    QTemporaryDir home;
    const QProcessEnvironment env = onboardedGuestHome(home.path()).env;
    if (heavy) {
        static const HeavyHome files;
        files.seed(home.path());
    }
    QProcess program;
    program.setProcessEnvironment(env);
    program.setReadChannel(QProcess::StandardError);
    QElapsedTimer timer;
    timer.start();
    program.start(programPath, {});
    QByteArray output;
    while (!output.contains("[Murmo] Ready.") && program.state() != QProcess::NotRunning && timer.elapsed() < 60'000) {
        program.waitForReadyRead(100);
        output += program.readAllStandardError();
    }
    Launch launch;
    launch.wallMs = double(timer.nsecsElapsed()) / 1e6;
    launch.mainCpuMs = mainThreadCpuMs(program.processId());
    const bool ready = output.contains("[Murmo] Ready.");
    if (ready) {
        QThread::sleep(3);
        launch.mainCpuSettledMs = mainThreadCpuMs(program.processId());
    }
    program.terminate();
    if (!program.waitForFinished(10'000)) {
        program.kill();
        program.waitForFinished();
    }
    return ready ? std::optional(launch) : std::nullopt;
}

void BM_LaunchHeavyBesideEmpty(benchmark::State &state)
{
    const QString programPath = state.range(0) == 0 ? QStringLiteral(ORVELLA_PROGRAM)
                                                    : qEnvironmentVariable("ORVELLA_BENCH_REFERENCE_PROGRAM");
    if (programPath.isEmpty()) {
        state.SkipWithError("ORVELLA_BENCH_REFERENCE_PROGRAM is not set");
        return;
    }
    TrayHost tray;
    std::vector<Launch> heavy, empty;
    std::vector<double> ratios;
    bool heavyFirst = true;
    for (auto _ : state) {
        std::optional<Launch> h, e;
        if (heavyFirst) {
            h = launchOnce(programPath, true);
            e = launchOnce(programPath, false);
        } else {
            e = launchOnce(programPath, false);
            h = launchOnce(programPath, true);
        }
        heavyFirst = !heavyFirst;
        if (!h || !e) {
            state.SkipWithError("no \"Ready.\" line");
            return;
        }
        heavy.push_back(*h);
        empty.push_back(*e);
        ratios.push_back(h->wallMs / e->wallMs);
    }
    const auto median = [](const std::vector<Launch> &launches, double Launch::*field) {
        std::vector<double> values;
        for (const Launch &launch : launches)
            values.push_back(launch.*field);
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    std::sort(ratios.begin(), ratios.end());
    state.counters["heavy_wall_ms"] = median(heavy, &Launch::wallMs);
    state.counters["empty_wall_ms"] = median(empty, &Launch::wallMs);
    state.counters["ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    state.counters["heavy_main_cpu_ms"] = median(heavy, &Launch::mainCpuMs);
    state.counters["empty_main_cpu_ms"] = median(empty, &Launch::mainCpuMs);
    state.counters["heavy_main_cpu_settled_ms"] = median(heavy, &Launch::mainCpuSettledMs);
    state.counters["empty_main_cpu_settled_ms"] = median(empty, &Launch::mainCpuSettledMs);
}

void BM_IdleResidentMemory(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir home;
        const GuestHome guest = onboardedGuestHome(home.path());
        const QProcessEnvironment &env = guest.env;
        const QString &log = guest.logFile;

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

// Idle cost beside a tray host (Debian's trayer, started here when the session has none
// running): the program launched for an onboarded guest, left alone until its warm-up minute
// (the microphone kept open after the warm-up) is over, then watched for 60 s. Goals: under
// 0.1 % of one core and under 5 wake-ups a second (context switches of all its threads).
// "cpu_percent" and "wakeups_per_s" cover the whole program; each thread that woke more than
// once in the window is printed with its figures. Pass --benchmark_filter=BM_Idle to run it.
struct ThreadSample {
    QString name;
    qint64 cpuTicks = 0;
    qint64 switches = 0;
};

std::map<QString, ThreadSample> sampleThreads(qint64 pid)
{
    std::map<QString, ThreadSample> threads;
    const QString folder = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadSample sample;
        QFile comm(folder + u'/' + tid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            sample.name = QString::fromUtf8(comm.readAll().trimmed());
        QFile stat(folder + u'/' + tid + QStringLiteral("/stat"));
        if (stat.open(QIODevice::ReadOnly)) {
            // After the command's closing parenthesis: fields 3 onwards; utime and stime are 14 and 15.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 12)
                sample.cpuTicks = fields[11].toLongLong() + fields[12].toLongLong();
        }
        QFile status(folder + u'/' + tid + QStringLiteral("/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.contains("ctxt_switches:"))
                    sample.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        threads[tid] = sample;
    }
    return threads;
}

void BM_IdleWakeups(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess tray;
        if (QProcess::execute(QStringLiteral("pgrep"), {QStringLiteral("-x"), QStringLiteral("trayer")}) != 0
            && QProcess::execute(QStringLiteral("pgrep"), {QStringLiteral("-x"), QStringLiteral("stalonetray")}) != 0)
            tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--height"),
                                                   QStringLiteral("24")});
        QTemporaryDir home;
        const QProcessEnvironment env = onboardedGuestHome(home.path()).env;
        // The pointer in a corner: the welcome card waits while the pointer rests on it, and a
        // fresh X server puts the pointer in the middle of the screen, where the card shows.
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(ORVELLA_PROGRAM), {});
        if (!program.waitForStarted()) {
            state.SkipWithError("orvella did not start");
            break;
        }
        QThread::sleep(75); // launch, the welcome card and the microphone's warm minute pass
        constexpr int windowSeconds = 60;
        const auto before = sampleThreads(program.processId());
        QThread::sleep(windowSeconds);
        const auto after = sampleThreads(program.processId());
        state.counters["rss_mb"] = residentMegabytes(program.processId());
        qint64 ticks = 0;
        qint64 switches = 0;
        for (const auto &[tid, sample] : after) {
            const auto old = before.find(tid);
            const qint64 dt = sample.cpuTicks - (old == before.end() ? 0 : old->second.cpuTicks);
            const qint64 ds = sample.switches - (old == before.end() ? 0 : old->second.switches);
            ticks += dt;
            switches += ds;
            if (ds > 1)
                std::fprintf(stderr, "  %-16s %6.2f wake-ups/s  %lld ticks\n", qPrintable(sample.name),
                             double(ds) / windowSeconds, static_cast<long long>(dt));
        }
        const double tickSeconds = 1.0 / double(::sysconf(_SC_CLK_TCK));
        state.counters["cpu_percent"] = 100.0 * double(ticks) * tickSeconds / windowSeconds;
        state.counters["wakeups_per_s"] = double(switches) / windowSeconds;
        program.terminate();
        if (!program.waitForFinished(10'000))
            program.kill();
        if (tray.state() != QProcess::NotRunning) {
            tray.terminate();
            tray.waitForFinished(5'000);
        }
    }
}

} // namespace

BENCHMARK(BM_ProcessLaunchToReady)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_LaunchHeavyBesideEmpty)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(9);
BENCHMARK(BM_IdleResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IdleWakeups)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
