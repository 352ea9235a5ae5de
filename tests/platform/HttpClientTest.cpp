/*
 * Runs Http::perform against small servers on the loopback interface and checks both sides of each
 * exchange: the HttpResponse that the caller gets and, where it matters, the request that the
 * server recorded. FakeHttpServer plays scripted replies, while two raw-socket peers further down
 * act out a connection that goes silent and one that is merely slow. Most of the tests are about
 * how a request ends early: by time, by size, by a progress callback or by a flag set on another
 * thread. Wait limits and cancel flags belong to the thread that opened their scope, but the
 * environment variable that overrides the time bound holds for the whole process and has to be
 * unset again.
 */
#include "FakeHttpServer.h"
#include "HttpClient.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QString origin(const FakeHttpServer &server)
{
    return QString::fromStdString(server.origin());
}

} // namespace

TEST(HttpClientTest, RequestAndReplyTravelUnchanged)
{
    FakeHttpServer server;
    server.reply("POST", "/api/v1/event", {.status = 201, .headers = {{"X-Reply", "yes"}}, .body = R"({"ok":true})"});

    // Each query value holds characters that would break the URL if left as they are. The space
    // becomes %20, "&" %26, "=" %3D, "/" %2F, and "é" its two UTF-8 bytes %C3%A9. The "+" has to
    // become %2B because many servers read a bare plus as a space.
    HttpRequest request{.method = "POST",
                        .url = Http::buildUrl(origin(server), u"/api/v1/event"_s,
                                              {{u"q"_s, u"a b&c=d/é"_s}, {u"key"_s, u"k+1"_s}})};
    request.headers.emplaceBack("Content-Type", "application/json");
    request.headers.emplaceBack("Authorization", "Bearer t0k");
    request.body = R"({"event":"x"})";
    const HttpResponse response = Http::perform(request);

    ASSERT_TRUE(response.ok()) << response.error.toStdString();
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, QByteArray(R"({"ok":true})"));
    // The server sent "X-Reply"; the lookup in lower case shows that header names are matched
    // without regard to case.
    EXPECT_EQ(response.header("x-reply"), QByteArray("yes"));

    const auto recorded = server.requests();
    // Has to be an ASSERT: the lines below index recorded[0], which would be out of bounds if
    // nothing had arrived.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "POST");
    EXPECT_EQ(recorded[0].path, "/api/v1/event");
    EXPECT_EQ(recorded[0].query, "q=a%20b%26c%3Dd%2F%C3%A9&key=k%2B1");
    EXPECT_EQ(recorded[0].param("q"), "a b&c=d/é");
    EXPECT_EQ(recorded[0].header("authorization"), "Bearer t0k");
    EXPECT_EQ(recorded[0].body, R"({"event":"x"})");
    // With "Expect: 100-continue" a client holds back the body until the server sends an interim
    // answer, which adds a wait when the server does not know the header.
    EXPECT_FALSE(recorded[0].hasHeader("Expect"));
}

TEST(HttpClientTest, MethodsWithoutBodies)
{
    FakeHttpServer server;
    server.reply("GET", "/config", {.status = 500, .body = "down"});
    // No method is given, so this also checks that the default is GET: only GET is scripted for
    // this path with status 500.
    const HttpResponse get = Http::perform({.url = origin(server) + u"/config"_s});
    EXPECT_EQ(get.status, 500);   // a status is not a transport error
    EXPECT_TRUE(get.ok());
    EXPECT_EQ(get.body, QByteArray("down"));

    // The reply scripted for GET also answers HEAD, with the same status but no body.
    const HttpResponse head = Http::perform({.method = "HEAD", .url = origin(server) + u"/config"_s});
    EXPECT_EQ(head.status, 500);
    EXPECT_TRUE(head.body.isEmpty());

    const HttpResponse del = Http::perform({.method = "DELETE", .url = origin(server) + u"/item"_s});
    EXPECT_EQ(del.status, 404);   // unscripted
    // Unscripted requests are recorded too: GET, HEAD and DELETE make three, and the indexes below
    // rely on that order.
    ASSERT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.requests()[1].method, "HEAD");
    EXPECT_EQ(server.requests()[2].method, "DELETE");
}

TEST(HttpClientTest, TransportErrors)
{
    FakeHttpServer server;
    // Answered only when the server stops: a request that ends at all ended at its bound.
    server.reply("GET", "/slow", {.body = "late", .delay = 600s});
    // The 300 ms bound covers the whole exchange. Status 0 means that no reply was received in
    // full, which keeps a time-out apart from an HTTP error status.
    const HttpResponse slow = Http::perform({.url = origin(server) + u"/slow"_s, .timeoutMs = 300});
    EXPECT_FALSE(slow.ok());
    EXPECT_TRUE(slow.timedOut()) << slow.error.toStdString();
    EXPECT_EQ(slow.status, 0);

    // Finds a port on which nothing listens: the kernel gives one to a server, which stops at the
    // end of the inner block. The request has to come after that block, or it would be answered.
    int closedPort = 0;
    {
        FakeHttpServer gone;
        closedPort = gone.port();
    }
    const HttpResponse refused = Http::perform({.url = u"http://127.0.0.1:%1/"_s.arg(closedPort), .timeoutMs = 2000});
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.status, 0);

    // Only web protocols are spoken, whatever URL a caller was handed.
    const HttpResponse file = Http::perform({.url = u"file:///etc/passwd"_s});
    EXPECT_FALSE(file.ok());
    EXPECT_TRUE(file.body.isEmpty());
}

TEST(HttpClientTest, DownloadsToAFileWithProgressAndCanBeAborted)
{
    FakeHttpServer server;
    const std::string payload(3 * 1024 * 1024, 'w');
    server.reply("GET", "/model.bin", {.headers = {{"Content-Type", "application/octet-stream"}}, .body = payload});

    const QString path = TestEnvironment::home() + u"/download.part"_s;
    qint64 lastReceived = 0, lastTotal = 0;
    HttpRequest request{.url = origin(server) + u"/model.bin"_s, .downloadPath = path};
    // The return value decides whether the transfer goes on: true continues, false ends it with
    // the error "aborted".
    request.onProgress = [&](qint64 received, qint64 total) {
        lastReceived = received;
        lastTotal = total;
        return true;
    };
    const HttpResponse response = Http::perform(request);
    ASSERT_TRUE(response.ok()) << response.error.toStdString();
    EXPECT_EQ(response.status, 200);
    // With a downloadPath the bytes go to the file only, so the body in memory stays empty.
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_EQ(QFile(path).size(), qint64(payload.size()));
    EXPECT_EQ(lastReceived, qint64(payload.size()));
    EXPECT_EQ(lastTotal, qint64(payload.size()));
    // Neither the group nor others may read the downloaded file.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // Stops the transfer once 1 MiB has arrived. The path is the one used above, where a full 3
    // MiB file already lies, so the smaller size afterwards also shows that the second download
    // started the file afresh instead of keeping or extending it.
    request.onProgress = [](qint64 received, qint64) { return received < 1024 * 1024; };
    const HttpResponse aborted = Http::perform(request);
    EXPECT_FALSE(aborted.ok());
    EXPECT_EQ(aborted.error, u"aborted"_s);
    EXPECT_LT(QFile(path).size(), qint64(payload.size()));
}

namespace {

// Compresses through the gzip command, which the machine running the tests must have. Closing the
// write channel is what ends the input: without it gzip would wait for more and the call would sit
// out its ten seconds.
QByteArray gzipped(const QByteArray &bytes)
{
    QProcess gzip;
    gzip.start(u"gzip"_s, {u"-c"_s});
    gzip.write(bytes);
    gzip.closeWriteChannel();
    gzip.waitForFinished(10'000);
    return gzip.readAllStandardOutput();
}

} // namespace

TEST(HttpClientTest, RepliesAreCutAtTheirSizeCapAfterDecoding)
{
    FakeHttpServer server;
    // 20 MB of zeros in about 20 KB of gzip: the decoded size is what counts.
    const QByteArray bomb = gzipped(QByteArray(20 * 1024 * 1024, '\0'));
    // Makes sure that the reply is tiny on the wire, so a cap counted on the compressed bytes
    // would let it pass.
    ASSERT_LT(bomb.size(), 100'000);
    server.reply("GET", "/bomb", {.headers = {{"Content-Type", "application/octet-stream"}, {"Content-Encoding", "gzip"}},
                                  .body = bomb.toStdString()});
    // An endless stream of "[" (1 GiB offered in 64 KiB chunks).
    server.reply("GET", "/endless", {.body = std::string(64 * 1024, '['), .streamedBytes = std::size_t(1) << 30});
    server.reply("GET", "/small", {.body = std::string(2000, 'x')});
    const QByteArray plain(3000, 'p');
    server.reply("GET", "/zipped", {.headers = {{"Content-Type", "application/octet-stream"}, {"Content-Encoding", "gzip"}},
                                    .body = gzipped(plain).toStdString()});

    // A cap of nullopt leaves the default in force. bodySize is compared only for replies that are
    // expected to succeed.
    struct Case {
        const char *name;
        const char *path;
        std::optional<qint64> cap;
        bool tooLarge;
        qsizetype bodySize;
    };
    // The cap is inclusive: 2000 bytes pass at 2000 and fail at 1999. The zipped reply repeats
    // this on decoded bytes, 3000 passing and 2999 failing. The gzip case relies on a default cap
    // below 20 MiB; raising the default past that would need a larger payload.
    const Case cases[] = {
        {"gzip bomb", "/bomb", std::nullopt, true, 0},
        {"endless body", "/endless", std::nullopt, true, 0},
        {"announced length above the cap", "/small", 1999, true, 0},
        {"exactly the cap", "/small", 2000, false, 2000},
        {"compressed reply within the cap is decoded", "/zipped", 3000, false, 3000},
        {"decoded size above the cap", "/zipped", 2999, true, 0},
    };
    // What a reply cut at its cap may have cost: the cap, and what the connection's buffers
    // held when the client hung up. The endless reply offers 1 GiB.
    constexpr std::size_t kBufferedBytes = 32 * 1024 * 1024;
    for (const Case &c : cases) {
        // The server's counter runs on over all requests, so each case measures its own share as a
        // difference.
        const std::size_t streamedBefore = server.bytesStreamed();
        const HttpResponse r = Http::perform({.url = origin(server) + QString::fromLatin1(c.path), .maxBodyBytes = c.cap});
        EXPECT_EQ(r.tooLarge(), c.tooLarge) << c.name << ": " << r.error.toStdString();
        EXPECT_EQ(r.ok(), !c.tooLarge) << c.name;
        if (!c.tooLarge) {
            EXPECT_EQ(r.body.size(), c.bodySize) << c.name;
        }
        // Holds for refused replies as well: whatever part of the body is handed back must not
        // exceed the default cap.
        EXPECT_LE(r.body.size(), kDefaultMaxBodyBytes) << c.name;
        EXPECT_LE(server.bytesStreamed() - streamedBefore, std::size_t(kDefaultMaxBodyBytes) + kBufferedBytes) << c.name;
    }
    // A download stops at the size it was given.
    const QString path = TestEnvironment::home() + u"/endless.part"_s;
    const std::size_t streamedBefore = server.bytesStreamed();
    // Here the cap is given explicitly, at 1 MiB, and applies to the file: the data that would
    // cross the limit must not end up on disk.
    const HttpResponse download = Http::perform({.url = origin(server) + u"/endless"_s, .downloadPath = path,
                                                 .maxBodyBytes = 1024 * 1024});
    EXPECT_TRUE(download.tooLarge()) << download.error.toStdString();
    EXPECT_LE(QFile(path).size(), 1024 * 1024);
    EXPECT_LE(server.bytesStreamed() - streamedBefore, 1024 * 1024 + kBufferedBytes);
}

TEST(HttpClientTest, GetWithABodyStaysAGet)
{
    FakeHttpServer server;
    server.reply("GET", "/search", {.body = "found"});
    // HTTP libraries may turn a request into a POST once it has a body, so the method that the
    // server saw is checked. The body {"q":1} is 7 bytes long, which is the Content-Length
    // expected below.
    const HttpResponse r = Http::perform({.method = "GET", .url = origin(server) + u"/search"_s, .body = "{\"q\":1}"});
    EXPECT_EQ(r.status, 200) << r.error.toStdString();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].header("Content-Length"), "7");
}

TEST(HttpClientTest, PlainHttpOnlyToThisMachine)
{
    FakeHttpServer server;
    server.reply("GET", "/ok", {.body = "local"});
    // Uses the name "localhost"; the other tests reach the same machine by its server's origin.
    const HttpResponse local = Http::perform({.url = u"http://localhost:%1/ok"_s.arg(server.port())});
    EXPECT_EQ(local.status, 200) << local.error.toStdString();

    // Refused before any connection is attempted: the error says so.
    for (const QString &url : {u"http://example.com/api"_s, u"http://10.1.2.3:8080/x"_s, u"HTTP://192.0.2.7/"_s}) {
        // The three URLs cover a host name, an address in a private network, which is still
        // another machine, and a scheme in capitals, which must not slip past the check. The
        // time-out only bounds the test in case a connection is tried after all.
        const HttpResponse r = Http::perform({.url = url, .timeoutMs = 3000});
        EXPECT_FALSE(r.ok()) << url.toStdString();
        EXPECT_TRUE(r.error.startsWith(u"refused: plain http"_s)) << r.error.toStdString();
    }
}

namespace {

// A peer on this machine that takes connections (the kernel completes them) and never says
// a word, as a dead network behind a live connection looks.
class SilentServer
{
public:
    SilentServer()
    {
        // SOCK_CLOEXEC keeps the descriptor out of child processes such as the gzip started above.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zero-initialised, so the port is 0 and bind lets the kernel pick a free one; getsockname
        // then writes the chosen port back into this structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The three calls depend on each other and stop at the first failure. ADD_FAILURE is used
        // because ASSERT macros contain a return and do not compile in a constructor.
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd_, 8) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            ADD_FAILURE() << "no listening socket";
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    QString url() const { return u"http://127.0.0.1:%1/openai/v1/audio/transcriptions"_s.arg(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A peer that answers with `chunks` bytes, one every `gap`: slow, but never stalled.
class TricklingServer
{
public:
    // Serves a single connection from its own thread. The socket is bound and listening before the
    // thread starts, so a client can connect as soon as the constructor returns, even if accept
    // has not been reached yet.
    TricklingServer(int chunks, std::chrono::milliseconds gap)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(fd_, 1);
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, chunks, gap] {
            const int peer = ::accept(fd_, nullptr, nullptr);
            if (peer < 0)
                return;
            std::string request;
            char buffer[4096];
            // Reads up to the blank line that ends the request's headers, which may arrive in
            // several pieces. A closed or failed connection ends the loop too.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(peer, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                request.append(buffer, std::size_t(n));
            }
            // The announced length equals the number of single bytes sent below, so the client
            // knows that the reply is complete after the last one. MSG_NOSIGNAL matters on the
            // sends: if the client has hung up, they return an error instead of raising SIGPIPE,
            // which would end the test program.
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(chunks)
                                     + "\r\nConnection: close\r\n\r\n";
            ::send(peer, head.data(), head.size(), MSG_NOSIGNAL);
            // The pause comes before each byte, so the client also waits one gap between the
            // headers and the first byte.
            for (int i = 0; i < chunks; ++i) {
                std::this_thread::sleep_for(gap);
                ::send(peer, "x", 1, MSG_NOSIGNAL);
            }
            ::close(peer);
        });
    }
    // Shutting down the listening socket wakes a thread still blocked in accept, so the join ends
    // even if no client ever came. The descriptor is closed only after the join, since the thread
    // uses it until then. With a client connected, the join waits for the remaining bytes.
    ~TricklingServer()
    {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    QString url() const { return u"http://127.0.0.1:%1/slow"_s.arg(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

} // namespace

// A connection that goes quiet fails with a time-out long before the total time-out, by the
// default limits too; a slow transfer that keeps moving is not cut.
TEST(HttpClientTest, AStalledRequestFailsWhileASlowOneCompletes)
{
    SilentServer silent;
    const struct {
        const char *name;
        int stallTimeoutMs;
    } cases[] = {{"short limit", 1000}, {"default limit", HttpRequest().stallTimeoutMs}};
    for (const auto &c : cases) {
        // The whole exchange may take 600 s, so a prompt time-out can only come from the stall
        // limit; the error text checked below confirms which limit it was. The case with the
        // default limit really waits that long.
        HttpRequest request{.method = "POST", .url = silent.url(), .timeoutMs = 600'000,
                            .stallTimeoutMs = c.stallTimeoutMs};
        request.body = QByteArray(64 * 1024, 'a');
        const HttpResponse response = Http::perform(request);
        EXPECT_FALSE(response.ok()) << c.name;
        EXPECT_TRUE(response.timedOut()) << c.name;
        EXPECT_TRUE(response.error.contains(u"nothing sent or received"_s)) << c.name << response.error.toStdString();
    }
    EXPECT_GT(HttpRequest().connectTimeoutMs, 0);
    EXPECT_LE(HttpRequest().stallTimeoutMs, 10'000) << "a dead network is noticed within about ten seconds";

    TricklingServer slow(8, 300ms); // 2.4 s in all, never quiet for the 1 s limit
    const HttpResponse response = Http::perform({.url = slow.url(), .stallTimeoutMs = 1000});
    ASSERT_TRUE(response.ok()) << response.error.toStdString();
    EXPECT_EQ(response.body, QByteArray(8, 'x'));
}

// A reply that trickles in a byte now and then is never stalled: the whole exchange's bound
// ends it, and the tests' knob replaces that bound for every request that has one.
TEST(HttpClientTest, ATricklingReplyEndsAtTheWholeBound)
{
    FakeHttpServer server;
    server.reply("GET", "/trickle", {.body = "0123456789", .trickle = 8s});
    // Replaces the request's 600 s by 1 s. The variable is visible to the whole process, so the
    // checks up to qunsetenv are EXPECTs: an ASSERT that failed would return early and leave the
    // override in place for later tests.
    qputenv("ORVELLA_REQUEST_BOUND_MS", "1000");
    const HttpResponse response = Http::perform({.url = origin(server) + u"/trickle"_s, .timeoutMs = 600'000});
    EXPECT_EQ(Http::exchangeBoundMs(5'000), 1'000);
    // Zero means no bound, and the override leaves it so: 5000 becomes 1000, but 0 stays 0.
    EXPECT_EQ(Http::exchangeBoundMs(0), 0) << "a download that watches its own pace keeps none";
    qunsetenv("ORVELLA_REQUEST_BOUND_MS");
    EXPECT_TRUE(response.timedOut()) << response.error.toStdString();
    EXPECT_EQ(response.status, 0);
    // With the variable gone the request's own value is back, so it is read on each call and not
    // kept from the first one.
    EXPECT_EQ(Http::exchangeBoundMs(5'000), 5'000);
}

// Under a wait limit the stall limit of a request is at most the limit, on that thread only;
// the request's own shorter limit holds, and none ("0") becomes the limit.
TEST(HttpClientTest, AWaitLimitScopeShortensTheStallLimitOfItsThread)
{
    SilentServer silent;
    EXPECT_EQ(Http::waitLimitMs(), 0);
    const Http::WaitLimitScope scope(1000);
    EXPECT_EQ(Http::waitLimitMs(), 1000);
    // Both values must come out as 1 s: 10,000 is cut down to the limit, and 0, which alone would
    // mean no stall limit, is replaced by it. The number in the error text shows the limit that
    // was applied.
    for (int stallTimeoutMs : {10'000, 0}) {
        const HttpResponse response =
            Http::perform({.url = silent.url(), .timeoutMs = 600'000, .stallTimeoutMs = stallTimeoutMs});
        EXPECT_TRUE(response.timedOut()) << stallTimeoutMs;
        EXPECT_EQ(response.error, u"timeout: nothing sent or received for 1 s"_s) << stallTimeoutMs;
    }
    {
        // An inner scope replaces the outer limit even when it is longer, 4000 over 1000, and its
        // end brings the outer one back.
        const Http::WaitLimitScope inner(4000);
        EXPECT_EQ(Http::waitLimitMs(), 4000);
    }
    EXPECT_EQ(Http::waitLimitMs(), 1000);
    std::thread([] { EXPECT_EQ(Http::waitLimitMs(), 0) << "another thread keeps its limits"; }).join();
}

// A request made under a cancel scope ends with "aborted" when another thread sets the flag,
// and is not even started when the flag is already set.
TEST(HttpClientTest, ACancelScopeAbortsTheRequestsOfItsThread)
{
    SilentServer silent;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    HttpResponse response;
    std::thread worker([&] {
        // The scope has to be opened on the worker, because it covers only requests made by the
        // thread that holds it.
        const Http::CancelScope scope(cancelled);
        EXPECT_FALSE(Http::cancelRequested());
        // No stall limit and a 600 s bound: nothing but the flag can end this request soon.
        response = Http::perform({.url = silent.url(), .timeoutMs = 600'000, .stallTimeoutMs = 0});
        EXPECT_TRUE(Http::cancelRequested());
    });
    std::this_thread::sleep_for(200ms); // the request is under way (or about to be: either way it ends)
    cancelled->store(true);
    // The join has to come before the response is read: the worker writes it without a lock.
    worker.join();
    EXPECT_EQ(response.error, u"aborted"_s);

    // Now on the main thread, with the flag already set.
    const Http::CancelScope scope(cancelled);
    const HttpResponse refused = Http::perform({.url = silent.url()});
    EXPECT_EQ(refused.error, u"aborted"_s);
    EXPECT_FALSE(refused.ok());
}
