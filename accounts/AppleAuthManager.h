#pragma once

#include "AccountKeychain.h"
#include "AuthEncoding.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// Sign in with Apple through the product's backend: Apple's page opens in the browser with
// the backend as its redirect target, and a background task asks the backend every 2 s
// (at most 60 times) whether the sign-in with this flow's random state has finished. On "ok"
// the account goes into the keyring under the same items as a Google account, with the
// signed-in marker "apple_<state>" and the provider "apple".
//
// signIn() returns at once; the completion is called at most once, on the main thread, and
// never after cancel(). A cancelled flow writes nothing. A new signIn() ends any earlier flow
// silently. signIn() and cancel() are called on the main thread.
class AppleAuthManager final : public QObject
{
    Q_OBJECT
public:
    struct AppleUser {
        QString email;   // as the backend sent them; either may be empty
        QString name;
    };

    enum class ErrorKind { None, Failed, Timeout };
    struct Result {
        ErrorKind error = ErrorKind::None;
        QString message;   // of Failed
        AppleUser user;
        bool ok() const { return error == ErrorKind::None; }
        QString errorDescription() const;   // "Login timed out", or the message
    };
    using Completion = std::function<void(const Result &)>;

    struct Params {
        QString servicesId = QStringLiteral("com.murmo.zeruzodevez.web");
        QString backendOrigin;   // scheme, host, port; "/api/v1" is appended
        QString authorizeURI;    // Apple's ".../auth/authorize"
        std::function<bool(const QUrl &)> openUrl;
        AuthEncoding::RandomSource randomBytes;
        AccountKeychain keychain;
        int pollIntervalMs = 2'000;
        int maxAttempts = 60;
    };

    // The backend origin of $ORVELLA_BACKEND_URL; Apple's public origin unless
    // $ORVELLA_APPLE_AUTH_URL replaces it.
    static Params defaultParams();
    static AppleAuthManager &shared();

    explicit AppleAuthManager(Params params, QObject *parent = nullptr);
    ~AppleAuthManager() override;

    void signIn(Completion completion);
    void cancel();

    QString baseURL() const;       // backend origin + "/api/v1"
    QString redirectURI() const;   // baseURL() + "/auth/apple/callback"
    QUrl authorizeURL(const QString &state) const;

private:
    struct Flow;
    static void pollLoop(const Params &params, const QString &baseURL, const QString &state,
                         const std::shared_ptr<Flow> &flow);
    static bool handleStatus(const Params &params, const QByteArray &body, const QString &state,
                             const std::shared_ptr<Flow> &flow);

    const Params params_;
    std::shared_ptr<Flow> flow_;
};
