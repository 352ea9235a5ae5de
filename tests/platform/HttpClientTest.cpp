#include "FakeHttpServer.h"
#include "HttpClient.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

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
    EXPECT_EQ(response.header("x-reply"), QByteArray("yes"));

    const auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "POST");
    EXPECT_EQ(recorded[0].path, "/api/v1/event");
    EXPECT_EQ(recorded[0].query, "q=a%20b%26c%3Dd%2F%C3%A9&key=k%2B1");
    EXPECT_EQ(recorded[0].param("q"), "a b&c=d/é");
    EXPECT_EQ(recorded[0].header("authorization"), "Bearer t0k");
    EXPECT_EQ(recorded[0].body, R"({"event":"x"})");
    EXPECT_FALSE(recorded[0].hasHeader("Expect"));
}

TEST(HttpClientTest, MethodsWithoutBodies)
{
    FakeHttpServer server;
    server.reply("GET", "/config", {.status = 500, .body = "down"});
    const HttpResponse get = Http::perform({.url = origin(server) + u"/config"_s});
    EXPECT_EQ(get.status, 500);   // a status is not a transport error
    EXPECT_TRUE(get.ok());
    EXPECT_EQ(get.body, QByteArray("down"));

    const HttpResponse head = Http::perform({.method = "HEAD", .url = origin(server) + u"/config"_s});
    EXPECT_EQ(head.status, 500);
    EXPECT_TRUE(head.body.isEmpty());

    const HttpResponse del = Http::perform({.method = "DELETE", .url = origin(server) + u"/item"_s});
    EXPECT_EQ(del.status, 404);   // unscripted
    ASSERT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.requests()[1].method, "HEAD");
    EXPECT_EQ(server.requests()[2].method, "DELETE");
}

TEST(HttpClientTest, TransportErrors)
{
    FakeHttpServer server;
    server.reply("GET", "/slow", {.body = "late", .delay = 3s});
    QElapsedTimer timer;
    timer.start();
    const HttpResponse slow = Http::perform({.url = origin(server) + u"/slow"_s, .timeoutMs = 300});
    EXPECT_FALSE(slow.ok());
    EXPECT_TRUE(slow.timedOut()) << slow.error.toStdString();
    EXPECT_EQ(slow.status, 0);
    EXPECT_LT(timer.elapsed(), 2500);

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
    request.onProgress = [&](qint64 received, qint64 total) {
        lastReceived = received;
        lastTotal = total;
        return true;
    };
    const HttpResponse response = Http::perform(request);
    ASSERT_TRUE(response.ok()) << response.error.toStdString();
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_EQ(QFile(path).size(), qint64(payload.size()));
    EXPECT_EQ(lastReceived, qint64(payload.size()));
    EXPECT_EQ(lastTotal, qint64(payload.size()));
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    request.onProgress = [](qint64 received, qint64) { return received < 1024 * 1024; };
    const HttpResponse aborted = Http::perform(request);
    EXPECT_FALSE(aborted.ok());
    EXPECT_EQ(aborted.error, u"aborted"_s);
    EXPECT_LT(QFile(path).size(), qint64(payload.size()));
}
