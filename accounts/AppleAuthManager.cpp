/*
 * Signs a user in with Apple by opening the browser and then polling a backend for the outcome.
 * signIn() makes a random state, which goes into the authorize URL and is also the session that
 * pollLoop() asks about from a background task. handleStatus() reads each reply, stores a finished
 * account in the keyring and reports through Flow::deliver(). The task works on copies of the
 * parameters and a shared Flow, so it needs nothing from the manager. Replacing, cancelling or
 * destroying the manager's flow reaches the task through that Flow's flag.
 */
#include "AppleAuthManager.h"

#include "AppLog.h"
#include "HttpClient.h"
#include "MadeForMain.h"
#include "Tasks.h"

#include <QDesktopServices>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;
using json = nlohmann::json;

// One sign-in: the poll task and the main thread share only this.
struct AppleAuthManager::Flow {
    Completion completion;   // touched on the main thread only
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable wake;

    void cancel()
    {
        {
            // The flag changes under the mutex so that a sleeper cannot test it, miss the
            // notification and then wait out its full time.
            std::lock_guard lock(mutex);
            cancelled = true;
        }
        wake.notify_all();
    }
    // Waits `ms` or until cancelled; true when cancelled.
    bool sleep(int ms)
    {
        std::unique_lock lock(mutex);
        // The predicate covers spurious wake-ups and a cancel that came before the wait began; in
        // the latter case this returns true at once.
        return wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancelled.load(); });
    }
    // Hands `result` to the completion on the main thread unless the flow was cancelled by then.
    static void deliver(const std::shared_ptr<Flow> &flow, Result result)
    {
        Tasks::onMain([flow, result = std::move(result)] {
            // The exchange tests for an earlier cancel and ends the flow in one step, so a second
            // delivery finds true and returns.
            if (flow->cancelled.exchange(true))
                return;
            // The completion is moved out first, so what it captured is released after the call
            // even if the poll task still holds the flow.
            if (Completion completion = std::exchange(flow->completion, nullptr))
                completion(result);
        }, true);
    }
};

QString AppleAuthManager::Result::errorDescription() const
{
    switch (error) {
    case ErrorKind::None:
        return {};
    case ErrorKind::Failed:
        return message;
    case ErrorKind::Timeout:
        return u"Login timed out"_s;
    }
    return {};
}

AppleAuthManager::Params AppleAuthManager::defaultParams()
{
    Params params;
    // Stays empty when the variable is unset, and signIn() then fails before it opens anything.
    // Paths are appended as they are, so the origin must not end in a slash.
    params.backendOrigin = qEnvironmentVariable("ORVELLA_BACKEND_URL");
    QString apple = qEnvironmentVariable("ORVELLA_APPLE_AUTH_URL");
    if (apple.isEmpty())
        apple = u"https://appleid.apple.com"_s;
    params.authorizeURI = apple + u"/auth/authorize"_s;
    return params;
}

AppleAuthManager &AppleAuthManager::shared()
{
    static AppleAuthManager *instance = madeForMain(new AppleAuthManager(defaultParams()));
    return *instance;
}

static AppleAuthManager::Params withDefaults(AppleAuthManager::Params params)
{
    if (!params.openUrl)
        params.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    if (!params.randomBytes)
        params.randomBytes = AuthEncoding::secureRandomBytes;
    // The keychain is judged by save alone and replaced as a whole. Parameters that set save must
    // also set load and remove, because calling an empty std::function throws.
    if (!params.keychain.save)
        params.keychain = AccountKeychain::system();
    return params;
}

AppleAuthManager::AppleAuthManager(Params params, QObject *parent)
    : QObject(parent), params_(withDefaults(std::move(params)))
{
}

AppleAuthManager::~AppleAuthManager()
{
    // A running poll task may outlive the manager; this wakes it from its wait and keeps the
    // completion from being called.
    if (flow_)
        flow_->cancel();
}

QString AppleAuthManager::baseURL() const
{
    return params_.backendOrigin + u"/api/v1"_s;
}

QString AppleAuthManager::redirectURI() const
{
    return baseURL() + u"/auth/apple/callback"_s;
}

QUrl AppleAuthManager::authorizeURL(const QString &state) const
{
    // Apple requires form_post when name or email is requested, so the browser posts the result to
    // the backend and this program has to ask for it there.
    const QString query = AuthEncoding::encodeQuery({
        {u"client_id"_s, params_.servicesId},
        {u"redirect_uri"_s, redirectURI()},
        {u"response_type"_s, u"code id_token"_s},
        {u"scope"_s, u"name email"_s},
        {u"response_mode"_s, u"form_post"_s},
        {u"state"_s, state},
    });
    // Strict mode gives an invalid URL for malformed text instead of repairing it; the query
    // values are already escaped by encodeQuery().
    return QUrl(params_.authorizeURI + u"?"_s + query, QUrl::StrictMode);
}

void AppleAuthManager::signIn(Completion completion)
{
    if (flow_)
        flow_->cancel();
    flow_ = std::make_shared<Flow>();
    flow_->completion = std::move(completion);

    if (params_.backendOrigin.isEmpty()) {
        appLog(u"[Murmo] ERROR: Apple auth: no backend is configured (ORVELLA_BACKEND_URL)"_s);
        Flow::deliver(flow_, {.error = ErrorKind::Failed,
                              .message = u"Sign in with Apple is not available: no Orvella service is configured"_s});
        return;
    }
    const std::optional<QByteArray> random = params_.randomBytes(16);
    // uuidText() resizes its input to 16 bytes, so a short answer must be refused here, before the
    // resize could hide it.
    if (!random || random->size() != 16) {
        appLog(u"[Murmo] ERROR: Apple auth: the system's secure random source failed"_s);
        Flow::deliver(flow_, {.error = ErrorKind::Failed,
                              .message = u"Could not start a secure sign-in: the system's random source failed"_s});
        return;
    }
    const QString state = AuthEncoding::uuidText(*random);
    const QUrl url = authorizeURL(state);
    // A browser that does not open is only logged. Polling starts regardless, and without a
    // finished sign-in the flow ends as Timeout.
    Tasks::onMain([open = params_.openUrl, url] {
        if (!open(url))
            appLog(u"[Murmo] ERROR: Apple auth: could not open the browser"_s);
    }, true);
    runTask([params = params_, base = baseURL(), state, flow = flow_] { pollLoop(params, base, state, flow); });
}

void AppleAuthManager::cancel()
{
    if (flow_)
        flow_->cancel();
    // The poll task keeps its own reference to the flow, so dropping this one is fine while it
    // runs. The completion is not called on this path.
    flow_.reset();
}

void AppleAuthManager::pollLoop(const Params &params, const QString &baseURL, const QString &state,
                                const std::shared_ptr<Flow> &flow)
{
    // The address carries the session: it goes into no log line.
    const QString statusURL = baseURL + u"/auth/apple/status?session="_s + state;
    // With the defaults the waits add up to 60 x 2 s = 120 s; the time spent in requests comes on
    // top of that.
    for (int attempt = 0; attempt < params.maxAttempts; ++attempt) {
        // The wait comes before the request, so the first question goes out one interval after the
        // browser was asked to open.
        if (flow->cancelled || flow->sleep(params.pollIntervalMs))
            return;
        HttpRequest request{.method = "GET", .url = statusURL};
        request.onProgress = [flow](qint64 received, qint64) {
            return received <= AuthEncoding::maxReplyBytes && !flow->cancelled;
        };
        const HttpResponse response = Http::perform(request);
        if (!response.ok()) {
            QString error = response.error;
            // The error text may quote the request address, so the state is masked before logging.
            error.replace(state, u"<session>"_s);
            appLog(u"[Murmo] Apple auth poll attempt "_s + QString::number(attempt) + u" failed: "_s + error);
            // A failed request uses up one attempt but does not end the flow, so a short network
            // loss is survived.
            continue;
        }
        if (response.status == 200 && handleStatus(params, response.body, state, flow))
            return;
    }
    if (!flow->cancelled)
        Flow::deliver(flow, {.error = ErrorKind::Timeout});
}

// True means polling is over, whether by success, failure or cancel; false asks pollLoop() for
// another attempt.
bool AppleAuthManager::handleStatus(const Params &params, const QByteArray &body, const QString &state,
                                    const std::shared_ptr<Flow> &flow)
{
    const std::optional<json> reply = AuthEncoding::parseObject(body);
    if (!reply)
        return false;
    const std::optional<QString> status = AuthEncoding::textMember(*reply, "status");
    if (status == u"error"_s) {
        Flow::deliver(flow, {.error = ErrorKind::Failed,
                             .message = AuthEncoding::textMember(*reply, "error").value_or(u"Login failed"_s)});
        return true;
    }
    // An empty optional equals neither text, so a missing status, like an unknown one, counts as
    // not finished yet.
    if (status != u"ok"_s)
        return false;

    const QString email = AuthEncoding::textMember(*reply, "email").value_or(QString());
    const QString name = AuthEncoding::textMember(*reply, "name").value_or(QString());
    QString storedName = name;
    // Without a name, "ada@host" is stored as "ada", and with no email either, as "User". The
    // result below still carries the name as the backend sent it.
    if (storedName.isEmpty())
        storedName = email.isEmpty() ? u"User"_s : email.section(QLatin1Char('@'), 0, 0);

    // Last check before the keyring is written; true ends the polling without a result.
    if (flow->cancelled)
        return true;
    QList<QPair<QString, QString>> items;
    if (!email.isEmpty())
        items.append({AccountItems::userEmail, email});
    items.append({AccountItems::userName, storedName});
    items.append({AccountItems::refreshToken, u"apple_"_s + state});
    items.append({AccountItems::authProvider, u"apple"_s});
    if (!params.keychain.saveVerified(items)) {
        appLog(u"[Murmo] ERROR: Apple auth: the account could not be kept in the keyring"_s);
        Flow::deliver(flow, {.error = ErrorKind::Failed, .message = keyringNeededMessage()});
        return true;
    }
    appLog(u"[Murmo] Apple: signed in as "_s + (email.isEmpty() ? u"(no email)"_s : email));
    Flow::deliver(flow, {.user = {.email = email, .name = name}});
    return true;
}
