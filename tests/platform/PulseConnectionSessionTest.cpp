// A paced connection to the test session's PulseAudio (the call-audio capture's kind): its thread
// rests between wake-ups, yet answers what waits for an answer and stops at once, and its
// recordings arrive in batches with nothing lost.

#include "PulseConnection.h"

#include "TestEnvironment.h"

#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::shared_ptr<PulseConnection> openPaced(std::chrono::milliseconds pace)
{
    QString error;
    auto connection = PulseConnection::open(&error, pace);
    EXPECT_TRUE(connection) << error.toStdString();
    return connection;
}

// A minute's rest would make every request time out (after a second) and a stop take a
// minute, unless waiting and stopping end the rest.
TEST(PulseConnectionSessionTest, ARestingConnectionAnswersAndStopsAtOnce)
{
    ORVELLA_REQUIRE_SESSION();
    auto connection = openPaced(1min);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->mainloop(), nullptr);
    QElapsedTimer timer;
    timer.start();
    for (int request = 0; request < 3; ++request) { // each answer is a wake-up, and a new rest
        QThread::msleep(20); // let the thread go to rest
        PulseConnection::Lock lock(*connection);
        struct Reply {
            const PulseConnection *connection;
            QByteArray server;
        } reply{connection.get(), {}};
        ASSERT_TRUE(connection->waitFor(pa_context_get_server_info(connection->context(),
            [](pa_context *, const pa_server_info *info, void *userdata) {
                auto *r = static_cast<Reply *>(userdata);
                if (info && info->server_name)
                    r->server = info->server_name;
                r->connection->signal();
            }, &reply)));
        EXPECT_FALSE(reply.server.isEmpty());
    }
    EXPECT_TRUE(connection->isAlive());
    connection->stopThread();
    connection->stopThread();
    // Half the rest: a request or a stop that waited for the rest to end passes it; a busy
    // machine's delays do not.
    EXPECT_LT(timer.elapsed(), 30'000);
}

// A program playing with a 20 ms latency makes the output render short blocks, and the monitor
// hands a recording each block as it is rendered: fifty and more a second. Paced at 200 ms they come in a few
// batches a second, and every byte still arrives.
TEST(PulseConnectionSessionTest, ARecordingArrivesInBatchesAndWhole)
{
    ORVELLA_REQUIRE_SESSION();
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--raw"), QStringLiteral("--latency-msec=20"),
                                            QStringLiteral("/dev/zero")});
    ASSERT_TRUE(player.waitForStarted());
    auto connection = openPaced(200ms);
    ASSERT_TRUE(connection);
    struct Received {
        PulseConnection *connection;
        std::vector<std::chrono::steady_clock::time_point> wakes; // a callback after a quiet spell
        std::chrono::steady_clock::time_point last;
        std::size_t bytes = 0;
    } received{connection.get(), {}, {}, 0};
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48000, 1};
    pa_stream *stream = nullptr;
    {
        PulseConnection::Lock lock(*connection);
        stream = pa_stream_new(connection->context(), "Paced test", &spec, nullptr);
        ASSERT_TRUE(stream);
        pa_stream_set_state_callback(stream, [](pa_stream *, void *userdata) {
            static_cast<Received *>(userdata)->connection->signal();
        }, &received);
        pa_stream_set_read_callback(stream, [](pa_stream *s, std::size_t, void *userdata) {
            auto *r = static_cast<Received *>(userdata);
            const auto now = std::chrono::steady_clock::now();
            if (now - r->last > 50ms)
                r->wakes.push_back(now);
            r->last = now;
            const void *data = nullptr;
            std::size_t bytes = 0;
            while (pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
                r->bytes += bytes;
                pa_stream_drop(s);
            }
        }, &received);
        pa_buffer_attr attr{};
        attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(pa_usec_to_bytes(100'000, &spec));
        ASSERT_EQ(pa_stream_connect_record(stream, "orvella_sink.monitor", &attr, PA_STREAM_ADJUST_LATENCY), 0);
        ASSERT_TRUE(connection->waitUntil([stream] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; }));
        ASSERT_EQ(pa_stream_get_state(stream), PA_STREAM_READY);
    }
    auto counts = [&] {
        PulseConnection::Lock lock(*connection);
        return std::pair(received.bytes, received.wakes.size());
    };
    // The idle sink had rendered up to 2 s ahead before the player asked for short blocks: the
    // monitor delivers in real time once the sink's clock is back to now.
    const double bytesPerSecond = 48000 * sizeof(float);
    for (int settling = 0; settling < 10; ++settling) {
        const std::size_t before = counts().first;
        QThread::msleep(500);
        if (double(counts().first - before) > 0.35 * bytesPerSecond)
            break;
    }
    const auto [bytesBefore, wakesBefore] = counts();
    QElapsedTimer timer;
    timer.start();
    QThread::sleep(2);
    const auto [bytesAfter, wakesAfter] = counts();
    const std::size_t bytes = bytesAfter - bytesBefore;
    const std::size_t wakes = wakesAfter - wakesBefore;
    {
        PulseConnection::Lock lock(*connection);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    const double seconds = double(timer.elapsed()) / 1000.0;
    connection->stopThread();
    player.kill();
    player.waitForFinished();
    EXPECT_GE(wakes, 3u);
    EXPECT_LE(double(wakes), seconds * 5 + 2); // unpaced, a hundred a second
    EXPECT_GT(double(bytes), 0.7 * seconds * bytesPerSecond);
}

} // namespace
