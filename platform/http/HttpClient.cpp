#include "HttpClient.h"

#include <curl/curl.h>

#include <QFile>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace {

// One share handle for the whole process: connections, DNS answers and TLS sessions made by
// one request are reused by the next request to the same host.
class SharedConnections
{
public:
    SharedConnections()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedConnections::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedConnections::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }

    CURLSH *handle() const { return share_; }

private:
    static void lock(CURL *, curl_lock_data data, curl_lock_access, void *self)
    {
        static_cast<SharedConnections *>(self)->mutexes_.at(std::size_t(data)).lock();
    }
    static void unlock(CURL *, curl_lock_data data, void *self)
    {
        static_cast<SharedConnections *>(self)->mutexes_.at(std::size_t(data)).unlock();
    }

    CURLSH *share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

SharedConnections &shared()
{
    // Never destroyed: requests may still run on pool threads while the process exits.
    static auto *connections = new SharedConnections;
    return *connections;
}

struct Transfer {
    const HttpRequest *request = nullptr;
    HttpResponse *response = nullptr;
    CURL *curl = nullptr;
    int fd = -1;               // download file, when the body goes to disk
    qint64 maxBodyBytes = -1;  // decoded bytes; -1: no cap
    qint64 received = 0;       // decoded bytes of the current response
    bool writeFailed = false;
    bool tooLarge = false;
    bool plainRemote = false;  // a plain-http connection to another machine was refused
    // The caller's cancel flag (Http::CancelScope) and the stall watch.
    std::shared_ptr<const std::atomic<bool>> cancelled;
    bool wasCancelled = false;
    bool stalled = false;
    curl_off_t lastDown = -1;
    curl_off_t lastUp = -1;
    std::chrono::steady_clock::time_point lastMovement = std::chrono::steady_clock::now();
};

thread_local std::shared_ptr<const std::atomic<bool>> currentCancel;
thread_local int currentWaitLimitMs = 0;

// `limitMs` where `ms` is none (0) or longer.
int shortened(int ms, int limitMs)
{
    return ms == 0 ? limitMs : std::min(ms, limitMs);
}

const QString tooLargeError = QStringLiteral("reply too large");

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    // Counted after decoding: a few kilobytes of gzip can stand for gigabytes.
    t->received += qint64(bytes);
    if (t->maxBodyBytes >= 0 && t->received > t->maxBodyBytes) {
        t->tooLarge = true;
        return 0;  // makes curl stop with a write error
    }
    if (t->fd < 0) {
        t->response->body.append(data, qsizetype(bytes));
        return bytes;
    }
    size_t written = 0;
    while (written < bytes) {
        const ssize_t n = ::write(t->fd, data + written, bytes - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            t->writeFailed = true;
            return 0;  // makes curl stop with a write error
        }
        written += size_t(n);
    }
    return bytes;
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        t->response->headers.clear();  // a new response (after a redirect or "100 Continue")
        t->received = 0;
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        t->response->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return bytes;
}

// libcurl calls this at least once a second while a transfer runs, also while nothing moves.
int onProgress(void *user, curl_off_t totalDown, curl_off_t nowDown, curl_off_t, curl_off_t nowUp)
{
    auto *t = static_cast<Transfer *>(user);
    if (t->cancelled && t->cancelled->load()) {
        t->wasCancelled = true;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (nowDown != t->lastDown || nowUp != t->lastUp) {
        t->lastDown = nowDown;
        t->lastUp = nowUp;
        t->lastMovement = now;
    } else if (t->request->stallTimeoutMs > 0
               && now - t->lastMovement >= std::chrono::milliseconds(t->request->stallTimeoutMs)) {
        t->stalled = true;
        return 1;
    }
    if (!t->request->onProgress)
        return 0;
    return t->request->onProgress(qint64(nowDown), totalDown > 0 ? qint64(totalDown) : -1) ? 0 : 1;
}

bool isLoopbackAddress(const QByteArray &ip)
{
    return ip.startsWith("127.") || ip == "::1" || ip.startsWith("::ffff:127.");
}

// Runs once a connection is made, before each request goes out (redirects included): plain
// http is spoken only with this machine, so nothing travels unencrypted over a network.
int onConnected(void *user, char *primaryIp, char *, int, int)
{
    auto *t = static_cast<Transfer *>(user);
    char *scheme = nullptr;
    curl_easy_getinfo(t->curl, CURLINFO_SCHEME, &scheme);
    const bool plain = scheme && QByteArray(scheme).compare("http", Qt::CaseInsensitive) == 0;
    if (plain && !isLoopbackAddress(QByteArray(primaryIp ? primaryIp : ""))) {
        t->plainRemote = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

bool isLoopbackHost(const QString &host)
{
    const QString h = host.toLower();
    return h == u"localhost" || h.startsWith(u"127.") || h == u"::1" || h == u"[::1]";
}

QString transportError(CURLcode code, const char *detail)
{
    const QString text = QString::fromUtf8(*detail ? detail : curl_easy_strerror(code));
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("timeout: ") + text;
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("aborted");
    case CURLE_FILESIZE_EXCEEDED:
        return tooLargeError;
    default:
        return text;
    }
}

} // namespace

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

namespace Http {

HttpResponse perform(const HttpRequest &given)
{
    HttpRequest limited;
    if (currentWaitLimitMs > 0) {
        limited = given;
        limited.connectTimeoutMs = shortened(given.connectTimeoutMs, currentWaitLimitMs);
        limited.stallTimeoutMs = shortened(given.stallTimeoutMs, currentWaitLimitMs);
    }
    const HttpRequest &request = currentWaitLimitMs > 0 ? limited : given;
    HttpResponse response;
    const QUrl parsedUrl(request.url);
    if (parsedUrl.scheme().compare(u"http", Qt::CaseInsensitive) == 0 && !isLoopbackHost(parsedUrl.host())) {
        response.error = QStringLiteral("refused: plain http to %1 (https is required)").arg(parsedUrl.host());
        return response;
    }

    if (currentCancel && currentCancel->load()) {
        response.error = QStringLiteral("aborted");
        return response;
    }

    CURL *curl = curl_easy_init();
    Transfer transfer{&request, &response, curl};
    transfer.cancelled = currentCancel;
    const bool download = !request.downloadPath.isEmpty();
    transfer.maxBodyBytes = request.maxBodyBytes.value_or(download ? -1 : kDefaultMaxBodyBytes);
    if (!curl) {
        response.error = QStringLiteral("cannot create a transfer");
        return response;
    }
    if (!request.downloadPath.isEmpty()) {
        transfer.fd = ::open(QFile::encodeName(request.downloadPath).constData(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (transfer.fd < 0) {
            response.error = QStringLiteral("cannot write %1").arg(request.downloadPath);
            curl_easy_cleanup(curl);
            return response;
        }
    }

    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray url = request.url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_SHARE, shared().handle());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // pool threads: no SIGALRM for DNS time-outs
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // An https request is never redirected to plain http; a local test server may redirect.
    const bool plainLocal = parsedUrl.scheme().compare(u"http", Qt::CaseInsensitive) == 0;
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, plainLocal ? "http,https" : "https");
    // Replies kept in memory may come compressed (the decoded size is what is capped); a
    // download is written as it arrives, so curl holds it to its announced length.
    if (!download)
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // whatever curl can decode
    if (transfer.maxBodyBytes >= 0)  // refuses at once a reply that announces a larger size
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(transfer.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &onConnected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(exchangeBoundMs(request.timeoutMs)));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // Always on: it watches for a stall and for the caller's cancel.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    const QByteArray method = request.method.toUpper();
    if (method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (method != "GET" || !request.body.isEmpty()) {
        // POST unless told otherwise; a GET with a body stays a GET.
        if (method != "POST")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }

    curl_slist *headers = nullptr;
    for (const auto &[name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).constData());
    // curl would otherwise send "Expect: 100-continue" for large bodies and wait for it.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        response.status = int(status);
    } else if (transfer.stalled) {
        response.error = QStringLiteral("timeout: nothing sent or received for %1 s")
                             .arg(request.stallTimeoutMs / 1000.0);
    } else if (transfer.wasCancelled) {
        response.error = QStringLiteral("aborted");
    } else if (transfer.tooLarge) {
        response.error = tooLargeError;
    } else if (transfer.plainRemote) {
        response.error = QStringLiteral("refused: plain http to another machine (https is required)");
    } else if (transfer.writeFailed) {
        response.error = QStringLiteral("cannot write %1").arg(request.downloadPath);
    } else {
        response.error = transportError(code, errorText);
    }

    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (transfer.fd >= 0)
        ::close(transfer.fd);
    return response;
}

CancelScope::CancelScope(std::shared_ptr<const std::atomic<bool>> cancelled)
    : previous_(std::exchange(currentCancel, std::move(cancelled)))
{
}

CancelScope::~CancelScope()
{
    currentCancel = std::move(previous_);
}

bool cancelRequested()
{
    return currentCancel && currentCancel->load();
}

WaitLimitScope::WaitLimitScope(int limitMs) : previous_(std::exchange(currentWaitLimitMs, limitMs)) {}

WaitLimitScope::~WaitLimitScope()
{
    currentWaitLimitMs = previous_;
}

int waitLimitMs()
{
    return currentWaitLimitMs;
}

int exchangeBoundMs(int timeoutMs)
{
    bool set = false;
    const int bound = qEnvironmentVariableIntValue("ORVELLA_REQUEST_BOUND_MS", &set);
    return set && bound > 0 && timeoutMs > 0 ? bound : timeoutMs;
}

QString escape(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString buildUrl(const QString &origin, const QString &path, const QList<QPair<QString, QString>> &query)
{
    QString url = origin + path;
    for (qsizetype i = 0; i < query.size(); ++i) {
        url += QLatin1Char(i == 0 ? '?' : '&');
        url += escape(query[i].first) + QLatin1Char('=') + escape(query[i].second);
    }
    return url;
}

} // namespace Http
