/*
 * Runs the Google sign-in with an authorization code and PKCE, then keeps the account in the
 * keyring. signIn() starts a loopback listener, opens the browser and arms a timer; the redirect
 * reaches codeArrived(), which ends that stage and hands the code to exchangeCode() on a
 * background task. The task and the manager share only a Gate, whose atomic state decides who must
 * undo keyring writes when a cancel comes in between. endFlow() tears down whichever stage is
 * active, and deliver() hands out the pending completion once. Later calls read the stored items
 * and renew the access token.
 */
#include "GoogleAuthManager.h"

#include "AppLog.h"
#include "HttpClient.h"
#include "InternetDateTime.h"
#include "LoopbackListener.h"
#include "MadeForMain.h"
#include "OnboardingMarkers.h"
#include "Tasks.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QTimer>

#include <atomic>

using namespace Qt::StringLiterals;
using json = nlohmann::json;

// One exchange's link to the flow that started it. cancel() closes it. The task claims it
// before the first keyring write and marks it written after the last one, so a cancel that
// comes at any point leaves nothing stored: before the writes nothing is written; during them
// the task removes what it wrote; after them (the result not yet delivered) cancel() removes
// the account itself.
struct GoogleAuthManager::Gate {
    // An undisturbed exchange goes Running, Writing, Written. Closed and CancelledWhileWriting are
    // final: no method leads out of them.
    enum State { Running, Writing, Written, Closed, CancelledWhileWriting };
    std::atomic<int> state{Running};

    bool cancelled() const
    {
        // One load serves both comparisons, so they judge the same moment even if the other thread
        // changes the state in between.
        const int now = state.load();
        return now == Closed || now == CancelledWhileWriting;
    }
    // What the closing found: Running (nothing was written), Writing (the task undoes its
    // writes), Written (the caller must undo them) or an earlier close.
    int close()
    {
        int seen = state.load();
        while (true) {
            // Example: close() reads Running, but the task moves to Writing first. The exchange
            // fails and reloads seen as Writing, the next round picks CancelledWhileWriting, and
            // the caller learns that the task will clean up.
            const int next = seen == Writing ? CancelledWhileWriting : seen == Running || seen == Written ? Closed : seen;
            if (next == seen || state.compare_exchange_weak(seen, next))
                return seen;
        }
    }
    bool beginWriting()
    {
        int expected = Running;
        // Succeeds only from Running, so a flow closed earlier can never start to write.
        return state.compare_exchange_strong(expected, Writing);
    }
    // False when a cancel arrived during the writes.
    bool finishWriting()
    {
        int expected = Writing;
        // While the task writes, the only other change possible is close() setting
        // CancelledWhileWriting; that makes this exchange fail and leaves the clean-up to the
        // task.
        return state.compare_exchange_strong(expected, Written);
    }
};

namespace {

QString origin(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // A variable that is set but empty counts as unset.
    return value.isEmpty() ? fallback : value;
}

// Stops a pending request early when its flow was cancelled or the reply grows too large.
std::function<bool(qint64, qint64)> bounded(std::function<bool()> cancelled)
{
    return [cancelled = std::move(cancelled)](qint64 received, qint64) {
        // Returning false stops the transfer. A reply of exactly maxReplyBytes, 1048576 bytes,
        // still passes; one byte more does not.
        return received <= AuthEncoding::maxReplyBytes && !cancelled();
    };
}

} // namespace

QString GoogleAuthManager::errorDescription(AuthError error)
{
    switch (error) {
    case AuthError::None:
        return {};
    case AuthError::NoCode:
        return u"No authorization code received"_s;
    case AuthError::TokenExchangeFailed:
        return u"Failed to exchange code for tokens"_s;
    case AuthError::UserInfoFailed:
        return u"Failed to fetch user info"_s;
    case AuthError::Cancelled:
        return u"Login cancelled"_s;
    case AuthError::Timeout:
        return u"Login timed out"_s;
    case AuthError::NotConfigured:
        return u"Google sign-in is not set up on this computer (ORVELLA_GOOGLE_CLIENT_ID and ORVELLA_GOOGLE_CLIENT_SECRET are missing)"_s;
    case AuthError::NoSecureRandom:
        return u"Could not start a secure sign-in: the system's random source failed"_s;
    case AuthError::KeychainFailed:
        return keyringNeededMessage();
    }
    return {};
}

GoogleAuthManager::Params GoogleAuthManager::defaultParams()
{
    Params params;
    // Either value may be empty here; signIn() checks both and reports NotConfigured, so building
    // the shared instance needs no configuration.
    params.clientId = qEnvironmentVariable("ORVELLA_GOOGLE_CLIENT_ID");
    params.clientSecret = qEnvironmentVariable("ORVELLA_GOOGLE_CLIENT_SECRET");
    // The variables replace only the origin. The path is appended in each case, so a replacement
    // must serve the same paths and not end in a slash.
    params.authURI = origin("ORVELLA_GOOGLE_AUTH_URL", u"https://accounts.google.com"_s) + u"/o/oauth2/auth"_s;
    params.tokenURI = origin("ORVELLA_GOOGLE_TOKEN_URL", u"https://oauth2.googleapis.com"_s) + u"/token"_s;
    params.userInfoURI =
        origin("ORVELLA_GOOGLE_USERINFO_URL", u"https://www.googleapis.com"_s) + u"/oauth2/v2/userinfo"_s;
    return params;
}

GoogleAuthManager &GoogleAuthManager::shared()
{
    static GoogleAuthManager *instance = madeForMain(new GoogleAuthManager(defaultParams()));
    return *instance;
}

static GoogleAuthManager::Params withDefaults(GoogleAuthManager::Params params)
{
    if (params.successPageURL.isEmpty())
        params.successPageURL = u"https://orvella.app/auth/success.html"_s;
    if (!params.openUrl)
        params.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    if (!params.randomBytes)
        params.randomBytes = AuthEncoding::secureRandomBytes;
    // A replaceable clock: both the stored expiry and the test for renewal are computed from it,
    // so the two must come from the same source.
    if (!params.now)
        params.now = [] { return QDateTime::currentDateTimeUtc(); };
    // Only save is tested, and the keychain is replaced as a whole. A caller that supplies save
    // must supply load and remove as well.
    if (!params.keychain.save)
        params.keychain = AccountKeychain::system();
    if (!params.markOnboarded)
        params.markOnboarded = writeOnboardedFlag;
    return params;
}

GoogleAuthManager::GoogleAuthManager(Params params, QObject *parent)
    : QObject(parent), params_(withDefaults(std::move(params)))
{
}

GoogleAuthManager::~GoogleAuthManager()
{
    // The exchange task works on copies and may outlive the manager; the closed gate is how it
    // learns that the flow is over.
    if (gate_)
        gate_->close();
}

QString GoogleAuthManager::codeVerifier(const QByteArray &randomBytes)
{
    // 32 random bytes give 43 characters, the shortest verifier that PKCE (RFC 7636) allows.
    return AuthEncoding::base64Url(randomBytes);
}

QString GoogleAuthManager::codeChallenge(const QString &verifier)
{
    // The hash is taken over the verifier's text, not over the random bytes behind it, because the
    // token service receives that text and hashes it for comparison.
    return AuthEncoding::base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QUrl GoogleAuthManager::authorizationURL(quint16 port, const QString &challenge, const QString &state) const
{
    // "offline" asks Google for a refresh token, and "consent" makes it issue one again for a user
    // who agreed before. Without a refresh token isSignedIn() has nothing to find after a restart.
    const QString query = AuthEncoding::encodeQuery({
        {u"client_id"_s, params_.clientId},
        {u"redirect_uri"_s, redirectURI(port)},
        {u"response_type"_s, u"code"_s},
        {u"scope"_s, QString::fromLatin1(scopes)},
        {u"code_challenge"_s, challenge},
        {u"code_challenge_method"_s, u"S256"_s},
        {u"access_type"_s, u"offline"_s},
        {u"prompt"_s, u"consent"_s},
        // Ties the redirect to this flow: a request to the port from anything else is refused.
        {u"state"_s, state},
    });
    return QUrl(params_.authURI + u"?"_s + query, QUrl::StrictMode);
}

// The token request must repeat the redirect address of the authorization request exactly, so both
// build it here from the same port.
QString GoogleAuthManager::redirectURI(quint16 port)
{
    // The address the listener binds, by number (RFC 8252 section 7.3).
    return u"http://"_s + QLatin1String(LoopbackListener::host) + u":"_s + QString::number(port);
}

QString GoogleAuthManager::expiryText(const QDateTime &expiry)
{
    QDateTime utc = expiry.toUTC();
    // Drops the fraction of a second, so the stored moment is never later than the real one:
    // 14:30:05.7 at +02:00 is stored as 12:30:05Z. refreshAccessTokenIfNeeded() parses this text
    // again.
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate);
}

quint16 GoogleAuthManager::listenerPort() const
{
    // Zero means that no flow is waiting for the browser; endFlow() clears the listener as soon as
    // a code has arrived.
    return listener_ ? listener_->port() : 0;
}

void GoogleAuthManager::deliver(Result result)
{
    // Taking the completion out of the member makes delivery happen once: a later call finds it
    // empty and returns. The posted function owns its copy, so a new signIn() can set completion_
    // without touching this result.
    Completion completion = std::exchange(completion_, nullptr);
    if (!completion)
        return;
    Tasks::onMain([completion = std::move(completion), result = std::move(result)] { completion(result); }, true);
}

// Can be called in any stage, also when nothing runs, since each part is checked and cleared
// separately. It reports nothing; callers that owe the user an answer call deliver() afterwards.
void GoogleAuthManager::endFlow()
{
    if (listener_) {
        listener_->close();
        // Deletion is deferred because this can run inside a signal of the listener itself, from
        // codeReceived or refused. The same holds for the timer and its timeout below.
        listener_->deleteLater();
        listener_ = nullptr;
    }
    if (timeout_) {
        timeout_->stop();
        timeout_->deleteLater();
        timeout_ = nullptr;
    }
    if (gate_) {
        // Only Written leaves work for this side. From Running nothing was stored, and from
        // Writing the task sees the cancel in finishWriting() and removes its items. The removal
        // runs as a task because the keyring can block.
        if (gate_->close() == Gate::Written) {
            // The account was kept but the flow is given up before its result was delivered.
            Tasks::run([keychain = params_.keychain] { removeAccount(keychain); });
        }
        // With gate_ empty, the callback set up in codeArrived() no longer recognises its flow and
        // drops the result.
        gate_.reset();
    }
}

void GoogleAuthManager::removeAccount(const AccountKeychain &keychain)
{
    // The same items that exchangeCode() can write; one added there must be added here too, or a
    // cancelled sign-in would leave it behind.
    for (const QString &key : {AccountItems::accessToken, AccountItems::refreshToken, AccountItems::tokenExpiry,
                               AccountItems::userEmail, AccountItems::userName})
        keychain.remove(key);
    appLog(u"[Murmo] Google: sign-in cancelled; the account was not kept"_s);
}

void GoogleAuthManager::signIn(Completion completion)
{
    // An earlier flow still under way ends here, silently: its completion is replaced.
    endFlow();
    completion_ = std::move(completion);

    if (params_.clientId.isEmpty() || params_.clientSecret.isEmpty()) {
        appLog(u"[Murmo] ERROR: Google auth: ORVELLA_GOOGLE_CLIENT_ID or ORVELLA_GOOGLE_CLIENT_SECRET is not set"_s);
        deliver({.error = AuthError::NotConfigured});
        return;
    }
    const std::optional<QByteArray> verifierBytes = params_.randomBytes(32);
    const std::optional<QByteArray> stateBytes = params_.randomBytes(16);
    // Exact sizes are required, so a source that answers with too few bytes ends the sign-in
    // instead of shortening the verifier or the state.
    if (!verifierBytes || verifierBytes->size() != 32 || !stateBytes || stateBytes->size() != 16) {
        appLog(u"[Murmo] ERROR: Google auth: the system's secure random source failed"_s);
        deliver({.error = AuthError::NoSecureRandom});
        return;
    }
    // Kept until codeArrived() passes it to the exchange. The browser sees only the challenge, so
    // a code caught on its way cannot be redeemed without this value.
    codeVerifier_ = codeVerifier(*verifierBytes);
    const QString challenge = codeChallenge(codeVerifier_);
    const QString state = AuthEncoding::base64Url(*stateBytes);

    auto *listener = new LoopbackListener({.successPageURL = params_.successPageURL,
                                           .expectedState = state,
                                           .readTimeoutMs = params_.connectionReadTimeoutMs},
                                          this);
    QString error;
    // Listening comes before the browser opens: the port is part of the redirect address, and the
    // redirect must find the listener ready. On failure a plain delete will do, as no signal is
    // connected yet.
    if (!listener->listen(&error)) {
        delete listener;
        appLog(u"[Murmo] ERROR: Google auth: failed to create listener: "_s + error);
        deliver({.error = AuthError::NoCode});
        return;
    }
    listener_ = listener;
    const quint16 port = listener->port();
    // The port is captured by value because codeArrived() closes the listener before the exchange
    // needs the redirect address again.
    connect(listener, &LoopbackListener::codeReceived, this,
            [this, port](const QString &code) { codeArrived(code, port); });
    // Consent refused on the provider's page: the flow ends at once rather than at the time-out.
    connect(listener, &LoopbackListener::refused, this, [this](const QString &error) {
        // The text comes from the browser's request, so at most 64 characters of it reach the log.
        appLog(u"[Murmo] Google auth: the sign-in was refused in the browser ("_s + error.left(64) + u")"_s);
        // The flow is torn down before the result is handed out, so a completion that starts a new
        // sign-in finds no old listener or timer.
        endFlow();
        deliver({.error = AuthError::Cancelled});
    });

    // A browser that does not open is only logged; the listener stays up until the timer below
    // ends the flow.
    if (!params_.openUrl(authorizationURL(port, challenge, state)))
        appLog(u"[Murmo] ERROR: Google auth: could not open the browser"_s);

    // Limits only the wait for the browser. Once a code arrives endFlow() removes the timer, and
    // the exchange is bounded by its request time-outs.
    timeout_ = new QTimer(this);
    timeout_->setSingleShot(true);
    connect(timeout_, &QTimer::timeout, this, [this] {
        // Without a listener the browser stage is already over, so there is nothing left to time
        // out.
        if (!listener_)
            return;
        endFlow();
        deliver({.error = AuthError::Timeout});
    });
    timeout_->start(params_.flowTimeoutMs);
}

void GoogleAuthManager::cancel()
{
    endFlow();
    // Does nothing when no completion is pending, so a cancel without a running flow or after a
    // delivered result reports nothing.
    deliver({.error = AuthError::Cancelled});
}

void GoogleAuthManager::codeArrived(const QString &code, quint16 port)
{
    // The listener's job is done: it stops accepting; the timer no longer applies.
    const std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    endFlow();
    // Set only after endFlow(), which would otherwise close the new gate together with the old
    // flow and stop the exchange before it starts.
    gate_ = gate;
    // Everything the task needs is copied in, the verifier included, because a new signIn() may
    // overwrite codeVerifier_ while the task runs.
    runTask([params = params_, code, redirectURI = redirectURI(port), verifier = codeVerifier_, gate] {
                return exchangeCode(params, code, redirectURI, verifier, gate);
            },
            this, [this, gate](Result result) {
                // A different gate means that another flow has taken over or this one was ended.
                // The result is dropped, as whoever ended the flow has dealt with its completion.
                if (gate_ != gate || gate->cancelled())
                    return;
                // From here on the account counts as handed over. If the gate stayed, the next
                // endFlow() would find it Written and remove the account again.
                gate_.reset();
                if (result.ok())
                    params_.markOnboarded();
                deliver(std::move(result));
            });
}

std::optional<json> GoogleAuthManager::postForm(const Params &params_, const QString &url,
                                                const QList<QPair<QString, QString>> &fields,
                                                const std::shared_ptr<Gate> &gate)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // The address can come from the environment. Text without a scheme is refused before a request
    // that carries the client secret is built.
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return std::nullopt;
    HttpRequest request{.method = "POST", .url = url, .timeoutMs = params_.requestTimeoutMs};
    request.headers.emplaceBack("Content-Type", "application/x-www-form-urlencoded");
    request.body = AuthEncoding::encodeQuery(fields).toUtf8();
    // Token renewal passes no gate, so the null test matters: such a request stops early only for
    // its size.
    request.onProgress = bounded([gate] { return gate && gate->cancelled(); });
    const HttpResponse response = Http::perform(request);
    if (!response.ok())
        return std::nullopt;
    // The HTTP status is not looked at here; callers judge the reply by its access_token member,
    // which an error object lacks.
    return AuthEncoding::parseObject(response.body);
}

std::optional<json> GoogleAuthManager::fetchUserInfo(const Params &params_, const QString &accessToken,
                                                     const std::shared_ptr<Gate> &gate)
{
    const QUrl parsed(params_.userInfoURI, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return std::nullopt;
    HttpRequest request{.method = "GET", .url = params_.userInfoURI, .timeoutMs = params_.requestTimeoutMs};
    request.headers.emplaceBack("Authorization", "Bearer " + accessToken.toUtf8());
    // Unlike postForm(), this needs a real gate; its caller exchangeCode() has one throughout.
    request.onProgress = bounded([gate] { return gate->cancelled(); });
    const HttpResponse response = Http::perform(request);
    if (!response.ok() || response.status != 200)
        return std::nullopt;
    return AuthEncoding::parseObject(response.body);
}

static qint64 lifetimeSecs(const json &reply)
{
    const auto it = reply.find("expires_in");
    // A lifetime sent as text or as a fraction, such as "3600" or 3600.0, is treated like a
    // missing one and gives the default.
    if (it == reply.end() || !it->is_number_integer())
        return GoogleAuthManager::defaultLifetimeSecs;
    return it->get<qint64>();
}

// Runs on a background task and touches no member of the manager. The steps go from network to
// keyring: tokens, user info, claim the gate, write, release the gate. Every failure before the
// claim leaves the keyring untouched.
GoogleAuthManager::Result GoogleAuthManager::exchangeCode(const Params &params_, const QString &code,
                                                          const QString &redirectURI, const QString &verifier,
                                                          const std::shared_ptr<Gate> &gate)
{
    const std::optional<json> tokens = postForm(params_, params_.tokenURI,
                                                {
                                                    {u"code"_s, code},
                                                    {u"client_id"_s, params_.clientId},
                                                    {u"client_secret"_s, params_.clientSecret},
                                                    {u"redirect_uri"_s, redirectURI},
                                                    {u"grant_type"_s, u"authorization_code"_s},
                                                    {u"code_verifier"_s, verifier},
                                                },
                                                gate);
    const std::optional<QString> accessToken = tokens ? AuthEncoding::textMember(*tokens, "access_token") : std::nullopt;
    if (!accessToken)
        return {.error = AuthError::TokenExchangeFailed};
    // Optional in the reply: a missing refresh token is logged below but does not fail the
    // sign-in.
    const std::optional<QString> refreshToken = AuthEncoding::textMember(*tokens, "refresh_token");
    // Counted from the arrival of the token reply, before the second request takes its time:
    // 12:00:00 and 3600 s give 13:00:00.
    const QDateTime expiry = params_.now().addSecs(lifetimeSecs(*tokens));

    // The user info comes first: a sign-in without an account writes nothing.
    const std::optional<json> info = fetchUserInfo(params_, *accessToken, gate);
    const std::optional<QString> email = info ? AuthEncoding::textMember(*info, "email") : std::nullopt;
    // The email identifies the account, so it is required, while name and picture may be missing.
    if (!email || email->isEmpty())
        return {.error = AuthError::UserInfoFailed};
    GoogleUser user{.email = *email,
                    .name = AuthEncoding::textMember(*info, "name").value_or(QString()),
                    .picture = AuthEncoding::textMember(*info, "picture")};

    // The last point at which a cancel costs nothing; after this the task is responsible for
    // undoing its own writes.
    if (!gate->beginWriting())
        return {.error = AuthError::Cancelled};

    QList<QPair<QString, QString>> items{{AccountItems::accessToken, *accessToken}};
    if (refreshToken) {
        items.append({AccountItems::refreshToken, *refreshToken});
        appLog(u"[Murmo] Google: refresh token saved"_s);
    } else {
        appLog(u"[Murmo] Google: WARNING — no refresh token in response"_s);
    }
    items.append({AccountItems::tokenExpiry, expiryText(expiry)});
    items.append({AccountItems::userEmail, user.email});
    items.append({AccountItems::userName, user.name});
    if (!params_.keychain.saveVerified(items)) {
        appLog(u"[Murmo] ERROR: Google auth: the account could not be kept in the keyring"_s);
        // saveVerified() has already removed the items of its call. The gate stays at Writing, so
        // a later close() does not ask for a second removal.
        return {.error = AuthError::KeychainFailed};
    }
    // The writes are not interrupted by a cancel; it is noticed here, after all of them, and they
    // are undone together.
    if (!gate->finishWriting()) {
        removeAccount(params_.keychain);
        return {.error = AuthError::Cancelled};
    }
    // For the log only; the outcome of the sign-in does not depend on it.
    const bool verified = params_.keychain.load(AccountItems::refreshToken).has_value();
    appLog(u"[Murmo] Google: token save verified = "_s + (verified ? u"true"_s : u"false"_s));
    appLog(u"[Murmo] Google: signed in as "_s + user.email);
    return {.user = std::move(user)};
}

// True means that the stored access token has enough lifetime left or was just renewed. This
// blocks on the keyring and possibly on the network.
bool GoogleAuthManager::refreshAccessTokenIfNeeded()
{
    const std::optional<QString> stored = params_.keychain.load(AccountItems::tokenExpiry);
    // The Apple flow writes no expiry item, so an account made only of its items stops here and
    // sends nothing to Google.
    if (!stored)
        return false;
    const std::optional<QDateTime> expiry = parseInternetDateTime(*stored);
    if (!expiry)
        return false;
    // A token with exactly refreshMarginSecs left is already renewed, and so is an expired one,
    // for which secsTo() is negative.
    if (params_.now().secsTo(*expiry) > refreshMarginSecs)
        return true;
    const std::optional<QString> refreshToken = params_.keychain.load(AccountItems::refreshToken);
    if (!refreshToken)
        return false;
    const std::optional<json> reply = postForm(params_, params_.tokenURI,
                                               {
                                                   {u"client_id"_s, params_.clientId},
                                                   {u"client_secret"_s, params_.clientSecret},
                                                   {u"refresh_token"_s, *refreshToken},
                                                   {u"grant_type"_s, u"refresh_token"_s},
                                               },
                                               nullptr);
    const std::optional<QString> accessToken = reply ? AuthEncoding::textMember(*reply, "access_token") : std::nullopt;
    // A failed renewal leaves the stored items as they were, so a later call can try again.
    if (!accessToken)
        return false;
    // The token is saved before its expiry. If only the first write happens, the old expiry merely
    // causes another renewal; the reverse order could make an old token look fresh.
    params_.keychain.save(AccountItems::accessToken, *accessToken);
    params_.keychain.save(AccountItems::tokenExpiry, expiryText(params_.now().addSecs(lifetimeSecs(*reply))));
    appLog(u"[Murmo] Google: token refreshed"_s);
    return true;
}

bool GoogleAuthManager::isSignedIn() const
{
    // Tests presence alone, not validity. It works for both providers because the Apple flow
    // stores its marker under the same item.
    return params_.keychain.load(AccountItems::refreshToken).has_value();
}

std::optional<QString> GoogleAuthManager::userEmail() const
{
    return params_.keychain.load(AccountItems::userEmail);
}

std::optional<QString> GoogleAuthManager::userName() const
{
    // The exchange stores a name even when Google sent none, so the result can be an empty text as
    // well as nothing.
    return params_.keychain.load(AccountItems::userName);
}

void GoogleAuthManager::signOut()
{
    // Losing the refresh token item is what makes isSignedIn() false; the other items go too, so
    // userEmail() and userName() return nothing afterwards.
    for (const QString &key : {AccountItems::accessToken, AccountItems::refreshToken, AccountItems::tokenExpiry,
                               AccountItems::userEmail, AccountItems::userName})
        params_.keychain.remove(key);
}
