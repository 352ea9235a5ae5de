#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The HTTP layer of every outside service (libcurl underneath). All requests share one
// connection cache, so a warm-up request to a host makes later requests to it cheaper.
//
// Plain http:// is spoken only with this machine (127.0.0.0/8, ::1, "localhost": local test
// servers); any other http:// URL, or a redirect to one, fails with an error and sends
// nothing. Every other origin must be https://.
//
// Http::perform() blocks until the reply is complete, the time-out passes or the transfer is
// aborted. Call it from a task or an actor, never from the main thread.
//
// Every request has a bound on its whole exchange (timeoutMs: connection, upload and the whole
// reply), a connect time-out and a stall limit: a request that neither sends nor receives a
// byte for stallTimeoutMs fails with a "timeout: " error. A dead network is therefore noticed
// within seconds, while a slow upload or download that keeps moving runs until its whole
// bound, and so does a reply that trickles in a byte now and then (a stalled proxy, a captive
// portal): that fails with a "timeout: " error too. The environment variable
// ORVELLA_REQUEST_BOUND_MS (milliseconds) replaces the whole bound of every request that has
// one, for tests that must not wait a real bound out.
//
//   HttpRequest req{.method = "POST", .url = origin + "/api/v1/register", .timeoutMs = 5000};
//   req.headers.emplaceBack("Content-Type", "application/json");
//   req.body = json;
//   const HttpResponse res = Http::perform(req);
//   if (!res.ok()) appLog("... " + res.error);       // transport error: no status at all
//   else if (res.status == 200) ...

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";   // GET, POST, PUT, PATCH, DELETE, HEAD
    QString url;                 // complete URL; build queries with Http::buildUrl
    HttpHeaders headers;
    QByteArray body;             // sent as is (callers set Content-Type); allowed with GET too
    // For the whole exchange, connection included; 0: none, only for a download that watches
    // its own pace (onProgress).
    int timeoutMs = 30'000;
    int connectTimeoutMs = 10'000; // to establish the connection (TLS included); 0: none
    // Longest time without a byte sent or received, the wait for the reply included; 0: none.
    // Checked about once a second.
    int stallTimeoutMs = 10'000;
    // When set, the body is streamed into this file (created or truncated with mode 0600)
    // instead of being kept in HttpResponse::body.
    QString downloadPath;
    // Called on the calling thread while data arrives (total is -1 when unknown); returning
    // false aborts the transfer with the error "aborted".
    std::function<bool(qint64 receivedBytes, qint64 totalBytes)> onProgress;
    // Largest body accepted, counted after decoding (gzip, brotli, ...): a longer reply aborts
    // with the error "reply too large" (tooLarge()). Unset: kDefaultMaxBodyBytes for a body kept
    // in memory; a download to a file stops at its announced length and should set its
    // expected size here.
    std::optional<qint64> maxBodyBytes;
};

// API replies are a few kilobytes; 8 MiB leaves room for long transcripts and histories while
// a hostile or broken peer cannot make a request hold more than that.
inline constexpr qint64 kDefaultMaxBodyBytes = 8 * 1024 * 1024;

struct HttpResponse {
    int status = 0;              // HTTP status; 0 when the request failed in transport
    HttpHeaders headers;         // names as sent by the server
    QByteArray body;
    QString error;               // transport error (time-out, refused, DNS, aborted); empty on success

    bool ok() const { return error.isEmpty(); }
    bool timedOut() const { return error.startsWith(QLatin1String("timeout")); }
    bool tooLarge() const { return error == QLatin1String("reply too large"); }
    // First header with this name, compared case-insensitively.
    QByteArray header(const QByteArray &name) const;
};

namespace Http {

HttpResponse perform(const HttpRequest &request);

// Lets another thread abort the requests of one piece of work. While a scope is open on a
// thread, a request made there fails with the error "aborted" soon after the flag becomes
// true (within about a second), or at once when it is true already. Scopes nest; the inner
// one holds.
class CancelScope
{
public:
    explicit CancelScope(std::shared_ptr<const std::atomic<bool>> cancelled);
    ~CancelScope();
    CancelScope(const CancelScope &) = delete;
    CancelScope &operator=(const CancelScope &) = delete;

private:
    std::shared_ptr<const std::atomic<bool>> previous_;
};

// True when the calling thread's open scope was cancelled.
bool cancelRequested();

// Shortens the waits of the requests made on this thread while the scope is open: the connect
// time-out and the stall limit become at most `limitMs` (a retry after a time-out need not
// wait the full limit for the same silent host again). The total time-out is unchanged.
// Scopes nest; the inner one holds.
class WaitLimitScope
{
public:
    explicit WaitLimitScope(int limitMs);
    ~WaitLimitScope();
    WaitLimitScope(const WaitLimitScope &) = delete;
    WaitLimitScope &operator=(const WaitLimitScope &) = delete;

private:
    int previous_;
};

// The calling thread's open wait limit in ms; 0 when none.
int waitLimitMs();

// The whole-exchange bound a request given `timeoutMs` runs under: ORVELLA_REQUEST_BOUND_MS
// when it is set (and the request has a bound), else `timeoutMs`.
int exchangeBoundMs(int timeoutMs);

// Percent-escapes a value for a URL query or path segment (RFC 3986 unreserved kept).
QString escape(const QString &value);

// origin + path + "?" + escaped name=value pairs (no "?" when the query is empty).
QString buildUrl(const QString &origin, const QString &path,
                 const QList<QPair<QString, QString>> &query = {});

} // namespace Http
