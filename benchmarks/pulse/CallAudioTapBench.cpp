// What recording a call application's audio costs this process: a running tap on two playing
// streams of one program, drained every 2 s with its level read 30 times a second, as meeting
// mode does (goal: under 1 % of one core); and the mixing of two streams' buffers alone.
// The players ask for 20 ms of latency, as call applications do (10-40 ms), and for 100 ms.
// "wakeups_per_second" counts this process's context switches (the clock loop's own 30 included);
// "level_fresh_percent" is the share of the meter's 30 Hz ticks that found a new level (the tones
// swell and fade, so every block read changes it);
// "server_cpu_percent" is the sound server's CPU over the same time (all of its work: the
// players, the rendering and the tap), so that a cheaper tap is not paid for by the server.
//
// Run it inside a sound session, e.g.: tests/support/test-session build/benchmarks/pulse/CallAudioTapBench

#include "AudioProcessList.h"
#include "CallAudioMixer.h"
#include "ProcessTapSource.h"
#include "PulseAudioBackend.h"
#include "SoundServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

using namespace Qt::StringLiterals;

namespace {

long contextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// The sound server's process, from the credentials of its socket ($PULSE_SERVER="unix:<path>"
// as the test session sets it); 0 when unknown.
pid_t soundServerPid()
{
    const QString server = qEnvironmentVariable("PULSE_SERVER");
    if (!server.startsWith(u"unix:"_s))
        return 0;
    const QByteArray path = server.mid(5).toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof(address.sun_path))
        return 0;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    const bool known = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
        && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0;
    if (fd >= 0)
        ::close(fd);
    return known ? credentials.pid : 0;
}

// The CPU seconds process `pid` has used (utime + stime of /proc/<pid>/stat).
double processCpuSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    const std::size_t afterName = line.rfind(')');
    if (afterName == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(afterName + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            utime = std::stoull(field);
        else if (index == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// A program that says it is Zoom playing a tone, asking for the latency a call application asks for.
std::unique_ptr<QProcess> playAsZoom(const QString &folder, double hz, int latencyMsec)
{
    const QString file = folder + u"/tone-%1.wav"_s.arg(hz);
    QProcess::execute(u"sox"_s, {u"-n"_s, u"-r"_s, u"48000"_s, u"-c"_s, u"2"_s, file, u"synth"_s, u"60"_s,
                                 u"sine"_s, QString::number(hz), u"vol"_s, u"0.3"_s,
                                 u"tremolo"_s, u"2"_s, u"60"_s}); // a level that keeps changing
    auto player = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PULSE_PROP"_s, u"application.process.binary=zoom"_s);
    player->setProcessEnvironment(environment);
    player->start(u"paplay"_s, {u"--latency-msec=%1"_s.arg(latencyMsec), file});
    player->waitForStarted(5000);
    return player;
}

void BM_TapOnTwoStreamsCpu(benchmark::State &state)
{
    QTemporaryDir folder;
    const int latencyMsec = int(state.range(0));
    auto first = playAsZoom(folder.path(), 440, latencyMsec);
    auto second = playAsZoom(folder.path(), 660, latencyMsec);
    std::vector<std::uint32_t> ids;
    for (int tries = 0; tries < 50 && ids.size() < 2; ++tries) {
        QThread::msleep(100);
        ids = AudioProcessList::processes(CallApp::zoom, {});
    }
    if (ids.size() < 2) {
        state.SkipWithError("the two players did not appear (no sound server?)");
        return;
    }
    for (auto _ : state) {
        ProcessTapSource tap(ids);
        if (tap.start()) {
            state.SkipWithError("the tap did not start");
            return;
        }
        // Settle until both streams deliver in real time (a null sink renders ahead at first).
        QThread::sleep(3);
        tap.drainSamples();
        const std::clock_t cpuStart = std::clock();
        const long switchesStart = contextSwitches();
        const pid_t server = soundServerPid();
        const double serverCpuStart = server ? processCpuSeconds(server) : 0;
        const auto wallStart = std::chrono::steady_clock::now();
        std::size_t captured = 0;
        int freshLevels = 0;
        float lastLevel = tap.currentRMS();
        for (int tick = 1; tick <= 300; ++tick) { // 10 s of 30 Hz clock ticks
            QThread::usleep(33'333);
            const float level = tap.currentRMS();
            freshLevels += level != lastLevel ? 1 : 0;
            lastLevel = level;
            if (tick % 60 == 0) {
                if (auto samples = tap.drainSamples())
                    captured += samples->size();
            }
        }
        const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const long switches = contextSwitches() - switchesStart;
        const double serverCpuSeconds = server ? processCpuSeconds(server) - serverCpuStart : 0;
        tap.stop();
        state.SetIterationTime(wallSeconds);
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpuSeconds / wallSeconds;
        state.counters["wakeups_per_second"] = double(switches) / wallSeconds;
        state.counters["level_fresh_percent"] = 100.0 * freshLevels / 300.0;
        if (server)
            state.counters["server_cpu_percent"] = 100.0 * serverCpuSeconds / wallSeconds;
        state.counters["captured_seconds_per_second"] = double(captured) / tap.sampleRate() / wallSeconds;
    }
    first->kill();
    second->kill();
    first->waitForFinished();
    second->waitForFinished();
}
BENCHMARK(BM_TapOnTwoStreamsCpu)->ArgName("player_latency_ms")->Arg(20)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The same 10 s of clock ticks with no tap: the floor to subtract from the figure above.
void BM_ClockTicksOnlyCpu(benchmark::State &state)
{
    for (auto _ : state) {
        const std::clock_t cpuStart = std::clock();
        const long switchesStart = contextSwitches();
        const auto wallStart = std::chrono::steady_clock::now();
        for (int tick = 1; tick <= 300; ++tick)
            QThread::usleep(33'333);
        const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        state.SetIterationTime(wallSeconds);
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpuSeconds / wallSeconds;
        state.counters["wakeups_per_second"] = double(contextSwitches() - switchesStart) / wallSeconds;
    }
}
BENCHMARK(BM_ClockTicksOnlyCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Two stereo streams delivering 10 ms buffers for 2 s, then one drain.
void BM_MixTwoStreams(benchmark::State &state)
{
    std::vector<float> buffer(2 * 480);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = 0.3f * float(std::sin(double(i) * 0.05));
    CallAudioMixer mixer;
    auto now = CallAudioMixer::Clock::now();
    for (auto _ : state) {
        for (int b = 0; b < 200; ++b) {
            now += std::chrono::milliseconds(10);
            mixer.push(1, buffer.data(), 480, 2, now);
            mixer.push(2, buffer.data(), 480, 2, now);
        }
        benchmark::DoNotOptimize(mixer.drain(now));
    }
    state.counters["audio_seconds"] = 2.0;
}
BENCHMARK(BM_MixTwoStreams)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir stateFolder;
    qputenv("XDG_STATE_HOME", stateFolder.path().toUtf8());
    QCoreApplication app(argc, argv);
    SoundServer::install(std::make_shared<PulseAudioBackend>()); // as the program does
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
