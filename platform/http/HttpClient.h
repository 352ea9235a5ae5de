#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// The HTTP layer of every outside service (libcurl underneath). All requests share one
// connection cache, so a warm-up request to a host makes later requests to it cheaper.
//
// Http::perform() blocks until the reply is complete, the time-out passes or the transfer is
// aborted. Call it from a task or an actor, never from the main thread.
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
    QByteArray body;             // sent as is (callers set Content-Type)
    int timeoutMs = 30'000;      // for the whole request, connection included; 0: none
    // When set, the body is streamed into this file (created or truncated with mode 0600)
    // instead of being kept in HttpResponse::body.
    QString downloadPath;
    // Called on the calling thread while data arrives (total is -1 when unknown); returning
    // false aborts the transfer with the error "aborted".
    std::function<bool(qint64 receivedBytes, qint64 totalBytes)> onProgress;
};

struct HttpResponse {
    int status = 0;              // HTTP status; 0 when the request failed in transport
    HttpHeaders headers;         // names as sent by the server
    QByteArray body;
    QString error;               // transport error (time-out, refused, DNS, aborted); empty on success

    bool ok() const { return error.isEmpty(); }
    bool timedOut() const { return error.startsWith(QLatin1String("timeout")); }
    // First header with this name, compared case-insensitively.
    QByteArray header(const QByteArray &name) const;
};

namespace Http {

HttpResponse perform(const HttpRequest &request);

// Percent-escapes a value for a URL query or path segment (RFC 3986 unreserved kept).
QString escape(const QString &value);

// origin + path + "?" + escaped name=value pairs (no "?" when the query is empty).
QString buildUrl(const QString &origin, const QString &path,
                 const QList<QPair<QString, QString>> &query = {});

} // namespace Http
