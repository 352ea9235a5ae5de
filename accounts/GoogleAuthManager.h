#pragma once

#include "AccountKeychain.h"
#include "AuthEncoding.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

class LoopbackListener;
class QTimer;

// Google sign-in for an installed application: OAuth 2.0 authorization code with PKCE (S256)
// and a loopback redirect to 127.0.0.1, then the token exchange, the user info and the account
// in the keyring.
//
// signIn() opens Google's page in the browser and returns; the result comes later, exactly
// once per signIn(), always on the main thread and always queued (never inside signIn() or
// cancel()). The tokens and the account are written only after the user info arrived, so a
// failed sign-in leaves the keyring as it was. After cancel() the flow delivers nothing more,
// and whatever it had already written of the account is removed again: a cancelled sign-in
// leaves nothing stored and never marks the installation onboarded (that happens on the main
// thread, just before a successful result is delivered).
//
// Threads: signIn(), cancel() and the listener live on the main thread; the HTTP exchange and
// the keyring writes run in a task. refreshAccessTokenIfNeeded() and the account accessors
// block on the network or the keyring: call them from a task.
class GoogleAuthManager final : public QObject
{
    Q_OBJECT
public:
    enum class AuthError {
        None,
        NoCode,
        TokenExchangeFailed,
        UserInfoFailed,
        Cancelled,
        Timeout,
        NotConfigured,      // no client id or secret in the environment
        NoSecureRandom,     // the system's random source failed
        KeychainFailed,     // the account could not be kept in the keyring
    };
    static QString errorDescription(AuthError error);

    struct GoogleUser {
        QString email;
        QString name;
        std::optional<QString> picture;
    };

    struct Result {
        AuthError error = AuthError::None;
        GoogleUser user;
        bool ok() const { return error == AuthError::None; }
    };
    using Completion = std::function<void(const Result &)>;

    struct Params {
        QString clientId;
        QString clientSecret;
        QString authURI;       // ".../o/oauth2/auth"
        QString tokenURI;      // ".../token"
        QString userInfoURI;   // ".../oauth2/v2/userinfo"
        QString successPageURL;
        std::function<bool(const QUrl &)> openUrl;      // default: the desktop's browser
        AuthEncoding::RandomSource randomBytes;        // default: getrandom
        std::function<QDateTime()> now;                // default: the system clock (UTC)
        AccountKeychain keychain;                      // default: KeychainHelper
        std::function<void()> markOnboarded;           // default: writeOnboardedFlag
        int flowTimeoutMs = 120'000;                   // from the page being opened
        int connectionReadTimeoutMs = 10'000;          // a browser sends its request at once
        int requestTimeoutMs = 60'000;
    };

    // Client id and secret from $ORVELLA_GOOGLE_CLIENT_ID / $ORVELLA_GOOGLE_CLIENT_SECRET,
    // Google's public origins unless $ORVELLA_GOOGLE_AUTH_URL, $ORVELLA_GOOGLE_TOKEN_URL or
    // $ORVELLA_GOOGLE_USERINFO_URL replace them.
    static Params defaultParams();
    static GoogleAuthManager &shared();

    // Unset functions take their defaults.
    explicit GoogleAuthManager(Params params, QObject *parent = nullptr);
    ~GoogleAuthManager() override;

    static constexpr const char *scopes = "openid email profile";
    static constexpr qint64 refreshMarginSecs = 300;
    static constexpr qint64 defaultLifetimeSecs = 3600;

    void signIn(Completion completion);
    void cancel();

    // PKCE: 32 random bytes in Base64url (43 characters), and its S256 challenge.
    static QString codeVerifier(const QByteArray &randomBytes);
    static QString codeChallenge(const QString &verifier);
    QUrl authorizationURL(quint16 port, const QString &challenge, const QString &state) const;
    // "http://127.0.0.1:<port>": the loopback listener's own address.
    static QString redirectURI(quint16 port);

    // Renews the access token when 300 s or less are left. True when more is left or it was
    // renewed; false without an expiry, a refresh token or a usable reply. Blocks.
    bool refreshAccessTokenIfNeeded();

    bool isSignedIn() const;
    std::optional<QString> userEmail() const;
    std::optional<QString> userName() const;
    void signOut();

    // The port of the listener while a flow waits for the browser, else 0 (tests).
    quint16 listenerPort() const;

    // The expiry as stored: UTC, whole seconds, "Z".
    static QString expiryText(const QDateTime &expiry);

private:
    struct Gate;

    void deliver(Result result);
    void endFlow();
    void codeArrived(const QString &code, quint16 port);
    // Run in a task with a copy of the parameters, so they never touch the manager itself.
    static Result exchangeCode(const Params &params, const QString &code, const QString &redirectURI,
                               const QString &verifier, const std::shared_ptr<Gate> &gate);
    static std::optional<nlohmann::json> postForm(const Params &params, const QString &url,
                                                  const QList<QPair<QString, QString>> &fields,
                                                  const std::shared_ptr<Gate> &gate);
    // Removes the items a sign-in writes. Blocks on the keyring.
    static void removeAccount(const AccountKeychain &keychain);
    static std::optional<nlohmann::json> fetchUserInfo(const Params &params, const QString &accessToken,
                                                       const std::shared_ptr<Gate> &gate);

    const Params params_;
    Completion completion_;
    QPointer<LoopbackListener> listener_;
    QTimer *timeout_ = nullptr;
    QString codeVerifier_;
    std::shared_ptr<Gate> gate_;   // the exchange of the current flow
};
