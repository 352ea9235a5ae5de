#pragma once

#include "Config.h"

#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>

// The program's only client of its own backend service: a JSON interface under "/api/v1"
// that registers the installation, hands out the configuration (API keys and the
// transcription provider) and receives heartbeats, events, logins, the profile and the
// usage statistics.
//
// Reply dictionaries: every operation that hands back a reply gives a JSON object or
// std::nullopt ("nothing": no backend configured, transport error, time-out, unusable 200
// body). A reply whose HTTP status was not 200 carries that status as the integer "_status";
// callers test it instead of catching errors. No operation throws or shows anything.
//
// Threads: one shared instance, created on first use. Every operation blocks on the network
// (at most 5 s per request) and may be called from any thread except the main thread (start
// it with runTask). The state (the configuration cache) is guarded by one mutex that is
// never held across a request, so overlapping calls are not merged: two calls that find the
// cache stale both ask, two calls that find no token both register (the last save wins).
//
// The bearer token lives only in the keyring item "backend_token"; the client keeps no copy
// and never logs it.
class BackendClient final
{
public:
    struct Params {
        // Scheme, host and optional port of the backend; "/api/v1" is appended. Empty: every
        // request gives nothing, as with no network.
        QString origin;
        // Monotonic seconds; only differences matter (age of the cached configuration).
        std::function<double()> nowSecs;
        // Where the bearer token is kept. Production: the keyring item "backend_token".
        std::function<std::optional<QString>()> loadToken;
        std::function<void(const QString &)> saveToken;
    };

    // Origin from $ORVELLA_BACKEND_URL, the steady clock and the keyring.
    static Params defaultParams();

    static BackendClient &shared();

    // A client of its own (tests, tools). Unset functions take their defaults.
    explicit BackendClient(Params params);

    BackendClient(const BackendClient &) = delete;
    BackendClient &operator=(const BackendClient &) = delete;

    static constexpr int timeoutMs = 5'000;      // every request, connection included
    static constexpr double configTTLSecs = 1800.0;
    // Replies are small JSON objects; the statistics reply carries the server's history.
    static constexpr qsizetype maxReplyBytes = 8 * 1024 * 1024;

    // method "GET" or "POST", path beginning with "/" (appended to the base URL), an
    // optional JSON object sent compact, an optional bearer token. Never registers and
    // never reads the keyring. 401 gives exactly {"_status": 401}; 200 gives the body when
    // it is a JSON object, else nothing; any other status gives the body object (or {})
    // with "_status" set.
    std::optional<nlohmann::json> request(const QString &method, const QString &path,
                                          const std::optional<nlohmann::json> &body = std::nullopt,
                                          const std::optional<QString> &token = std::nullopt);

    // The reply dictionary of a response with this status and body, as request() gives it. A
    // body nested deeper than CappedJson::kDefaultMaxDepth counts as not an object.
    static std::optional<nlohmann::json> parseReply(int status, QByteArrayView body);

    // POST "/register" without a token. A 200 reply with a non-empty string "token" replaces
    // the stored token, logs "[Murmo] Backend: registered" and gives
    // the token; anything else gives nothing and keeps the stored token.
    std::optional<QString> registerDevice();

    // The configuration, served from memory for 1800 s after an accepted reply (a 200 whose
    // "groq_api_key" is a non-empty string). Without a backend origin nothing is asked, not
    // even the keyring. A failed or rejected refresh keeps and
    // gives the earlier configuration, stale or not; nothing before the first acceptance.
    // A 401 registers once and repeats the GET once.
    std::optional<nlohmann::json> fetchConfig();

    // Forgets the cached configuration, so the next fetchConfig() asks the backend (a service
    // rejected a key that came from it and may have been rotated since).
    void dropCachedConfig();

    // POST "/heartbeat" with the stored token; without one nothing is sent. A 401 registers
    // (for later calls); the heartbeat itself is not repeated.
    void heartbeat();

    // The reports: each registers first when no token is stored and gives up silently when
    // that fails. A 401 is not followed up. Event, login and contact lines are logged even
    // when the request failed: they record the attempt.
    void sendEvent(const QString &name);
    void sendLogin(const QString &email, const QString &name);
    void sendContactEmail(const QString &email);
    // The profession profile from Config::shared(); logs "[Murmo] Backend: profile synced"
    // only for a 200 reply with an object body.
    void syncProfile();
    // The same with a profile taken earlier (the settings pages take it on the main thread
    // right after their save, so the request sends what the user just chose).
    void syncProfile(const Config::Values &profile);

    // The body of POST "/profile" for these settings.
    static nlohmann::json profileBody(const Config::Values &profile);

    // Sends the unsynced history entries of the statistics store and its totals. An
    // accepted reply (200 with an object body) marks the sent entries synced, is merged
    // into the store and is given back; anything else marks and merges nothing, so the
    // same entries (with the same "entry_id") go again next time. A 401 registers and
    // resends the same body once.
    std::optional<nlohmann::json> syncStats();

    // One history entry of the statistics file in the wire form of "/stats/sync".
    static nlohmann::json statsEntryJSON(const nlohmann::json &entry);

private:
    std::optional<QString> acquireToken();
    std::optional<nlohmann::json> cachedConfig() const;

    const Params params_;
    const QString baseURL_;

    mutable std::mutex mutex_;
    std::optional<nlohmann::json> configCache_;
    std::optional<double> configFetchedAt_;
};
