/*
 * Talks to the backend over HTTP with JSON bodies, and keeps a copy of the last accepted
 * configuration in memory. The network calls go through request(), which gives nothing when no
 * usable reply came, the plain object for a 200, and an object marked with "_status" for another
 * code. Callers first get a bearer token from acquireToken(), which takes the stored one or
 * registers the device. A 401 makes fetchConfig() and syncStats() register again and repeat the
 * request once, while heartbeat() only registers. The configuration and the time it was fetched
 * are shared state behind mutex_, which is not held during a request.
 */
#include "BackendClient.h"

#include "AppLog.h"
#include "CappedJson.h"
#include "Config.h"
#include "HttpClient.h"
#include "KeychainHelper.h"
#include "Stats.h"

#include <QSet>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <cmath>
#include <cstdint>

using json = nlohmann::json;
using namespace Qt::StringLiterals;

namespace {

// The default load and save hooks share this key. With a different key the stored token is no
// longer found and the device registers again.
const QString tokenKey = u"backend_token"_s;

std::string str(const QString &s) { return s.toStdString(); }

json strings(const QStringList &list)
{
    // Made as an array from the start, so that an empty list is sent as [] and not as null.
    json array = json::array();
    for (const QString &s : list)
        array.push_back(str(s));
    return array;
}

// The version this build was made as (the project's version); "unknown" when the build did
// not say.
QString appVersion()
{
#ifdef ORVELLA_APP_VERSION
    const QString version = QStringLiteral(ORVELLA_APP_VERSION);
    if (!version.isEmpty())
        return version;
#endif
    return u"unknown"_s;
}

// The type is checked before get(), so a "_status" that is no integer gives false instead of a
// conversion.
bool hasStatus(const json &reply, int status)
{
    const auto it = reply.find("_status");
    return it != reply.end() && it->is_number_integer() && it->get<std::int64_t>() == status;
}

// A configuration is taken only from a plain 200 that holds a usable Groq key: an error reply
// (a 500 page, a 403 with a stale body) is never cached as the configuration.
bool isAcceptableConfig(const json &reply)
{
    if (reply.contains("_status"))
        return false;
    // The string check has to come before get_ref(), which throws on a value of another type.
    const auto key = reply.find("groq_api_key");
    return key != reply.end() && key->is_string() && !key->get_ref<const std::string &>().empty();
}

} // namespace

BackendClient::Params BackendClient::defaultParams()
{
    Params params;
    // An unset variable gives an empty origin, which leaves the client without a base URL:
    // request() then gives nothing. The hooks stay empty here and are filled in by withDefaults().
    params.origin = qEnvironmentVariable("ORVELLA_BACKEND_URL");
    return params;
}

BackendClient &BackendClient::shared()
{
    // Built at the first call, so the environment is read once; a later change to the variable has
    // no effect on this instance.
    static BackendClient instance(defaultParams());
    return instance;
}

// Fills in only the hooks the caller left empty, so a caller can bring its own clock or token
// store and keep the defaults for the rest.
static BackendClient::Params withDefaults(BackendClient::Params params)
{
    if (!params.nowSecs) {
        params.nowSecs = [] {
            using namespace std::chrono;
            // A steady clock, because only differences are used: setting the system time neither
            // expires the cached configuration nor prolongs it.
            return duration<double>(steady_clock::now().time_since_epoch()).count();
        };
    }
    if (!params.loadToken)
        params.loadToken = [] { return KeychainHelper::load(tokenKey); };
    if (!params.saveToken)
        params.saveToken = [](const QString &token) { KeychainHelper::save(tokenKey, token); };
    return params;
}

// Trims spaces and trailing slashes before adding the API prefix, so "host//" becomes
// "host/api/v1" and paths can be appended with their leading slash. An origin of nothing but
// spaces or slashes counts as none.
static QString baseURLFor(QString origin)
{
    origin = origin.trimmed();
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return origin.isEmpty() ? QString() : origin + u"/api/v1"_s;
}

BackendClient::BackendClient(Params params)
    : params_(withDefaults(std::move(params)))
    , baseURL_(baseURLFor(params_.origin))
{
}

std::optional<json> BackendClient::request(const QString &method, const QString &path,
                                           const std::optional<json> &body,
                                           const std::optional<QString> &token)
{
    // No backend configured for this deployment: the same as no network.
    if (baseURL_.isEmpty())
        return std::nullopt;
    const QString urlText = baseURL_ + path;
    const QUrl url(urlText, QUrl::StrictMode);
    // An origin written without a scheme, such as "host", ends here as if there were no network.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;

    HttpRequest req;
    req.method = method.toUtf8();
    req.url = urlText;
    req.timeoutMs = timeoutMs;
    req.maxBodyBytes = maxReplyBytes;
    req.headers.emplaceBack("Content-Type", "application/json");
    if (token)
        req.headers.emplaceBack("Authorization", "Bearer " + token->toUtf8());
    if (body) {
        try {
            req.body = QByteArray::fromStdString(body->dump());
        } catch (const json::exception &) {
            // Not serialisable (invalid UTF-8 in a string): the request goes without a body.
        }
    }

    const HttpResponse res = Http::perform(req);
    if (!res.ok() || res.status <= 0)
        return std::nullopt;
    // Answered without looking at the body, so callers can rely on the mark whatever the server
    // wrote with it.
    if (res.status == 401)
        return json{{"_status", 401}};

    return parseReply(res.status, res.body);
}

// Turns a status and a body into the form the callers test. A 200 with an object is passed on as
// it is, and a 200 with an array or broken JSON gives nothing. A 500 with an HTML page becomes
// {"_status": 500}, and a 403 with an object keeps its members and gains "_status": 403.
std::optional<json> BackendClient::parseReply(int status, QByteArrayView body)
{
    if (status == 401)
        return json{{"_status", 401}};
    // Too deep or too large counts as garbage, like any other body that is not an object.
    std::optional<json> parsed = CappedJson::parse(body, {.maxBytes = maxReplyBytes});
    const bool isObject = parsed && parsed->is_object();
    if (status == 200)
        return isObject ? std::move(parsed) : std::nullopt;
    json reply = isObject ? std::move(*parsed) : json::object();
    // Set last, so that it replaces a "_status" the error body may have brought along.
    reply["_status"] = status;
    return reply;
}

// Returns the new token after storing it. Every failure returns before saveToken(), so the token
// stored earlier stays as it was.
std::optional<QString> BackendClient::registerDevice()
{
    QString machineName = QSysInfo::machineHostName();
    if (machineName.isEmpty())
        machineName = u"Linux"_s;
    const json body = {
        {"device_id", str(Config::shared().deviceId())},
        {"machine_name", str(machineName)},
        {"os_version", str(QSysInfo::prettyProductName())},
        {"app_version", str(appVersion())},
    };
    const auto reply = request(u"POST"_s, u"/register"_s, body);
    if (!reply)
        return std::nullopt;
    // Only a plain 200 carries a credential: an error page that happens to hold "token" is
    // not one.
    const auto it = reply->find("token");
    if (reply->contains("_status") || it == reply->end() || !it->is_string())
        return std::nullopt;
    const QString token = QString::fromStdString(it->get<std::string>());
    // An empty bearer token is no credential; keep whatever was stored before.
    if (token.isEmpty())
        return std::nullopt;
    params_.saveToken(token);
    appLog(u"[Murmo] Backend: registered"_s);
    return token;
}

std::optional<QString> BackendClient::acquireToken()
{
    // No backend for this deployment: never touch the keyring (it may be locked and prompt).
    if (baseURL_.isEmpty())
        return std::nullopt;
    // A stored token is returned without asking the server about it; whether it is still accepted
    // shows only as a 401 on the request that uses it.
    if (auto token = params_.loadToken(); token && !token->isEmpty())
        return token;
    return registerDevice();
}

// Ignores the age of the configuration: this is the fallback of fetchConfig() when the server
// gives no acceptable one.
std::optional<json> BackendClient::cachedConfig() const
{
    std::lock_guard lock(mutex_);
    return configCache_;
}

// Gives the cached configuration while it is younger than configTTLSecs, else asks the server. A
// failure returns the old configuration, if there is one, and leaves its time untouched, so the
// next call tries the server again.
std::optional<json> BackendClient::fetchConfig()
{
    {
        std::lock_guard lock(mutex_);
        if (configCache_ && configFetchedAt_ && params_.nowSecs() - *configFetchedAt_ < configTTLSecs)
            return configCache_;
    }

    const auto token = acquireToken();
    if (!token)
        return cachedConfig();
    auto reply = request(u"GET"_s, u"/config"_s, std::nullopt, token);
    if (reply && hasStatus(*reply, 401)) {
        const auto fresh = registerDevice();
        if (!fresh)
            return cachedConfig();
        // Repeated once only. A second 401 carries "_status" and is turned down by
        // isAcceptableConfig() below.
        reply = request(u"GET"_s, u"/config"_s, std::nullopt, fresh);
    }
    if (!reply || !isAcceptableConfig(*reply))
        return cachedConfig();

    {
        // Both are set under one lock, so another thread never pairs the new configuration with
        // the old time.
        std::lock_guard lock(mutex_);
        configCache_ = reply;
        configFetchedAt_ = params_.nowSecs();
    }
    appLog(u"[Murmo] Backend: config fetched"_s);
    return reply;
}

// The next fetchConfig() has to ask the server, and if that fails it has no older configuration to
// fall back on.
void BackendClient::dropCachedConfig()
{
    std::lock_guard lock(mutex_);
    configCache_.reset();
    configFetchedAt_.reset();
}

void BackendClient::heartbeat()
{
    if (baseURL_.isEmpty())
        return;
    // Uses the stored token directly instead of acquireToken(), so a device that has none is not
    // registered by a heartbeat.
    const auto token = params_.loadToken();
    if (!token || token->isEmpty())
        return;
    const auto reply = request(u"POST"_s, u"/heartbeat"_s, json{{"app_version", str(appVersion())}}, token);
    // Renews the token for later calls; this heartbeat is not repeated.
    if (reply && hasStatus(*reply, 401))
        registerDevice();
}

// The reply is not examined. A rejected token is left for heartbeat(), fetchConfig() or
// syncStats() to renew.
void BackendClient::sendEvent(const QString &name)
{
    const auto token = acquireToken();
    if (!token)
        return;
    request(u"POST"_s, u"/event"_s, json{{"event_type", str(name)}}, token);
    appLog(u"[Murmo] Backend: event sent \u2014 "_s + name);
}

void BackendClient::sendLogin(const QString &email, const QString &name)
{
    const auto token = acquireToken();
    if (!token)
        return;
    const json body = {
        {"email", str(email)},
        {"name", str(name)},
        {"device_id", str(Config::shared().deviceId())},
    };
    request(u"POST"_s, u"/login"_s, body, token);
    appLog(u"[Murmo] Backend: login sent for "_s + email);
}

void BackendClient::sendContactEmail(const QString &email)
{
    const auto token = acquireToken();
    if (!token)
        return;
    request(u"POST"_s, u"/contact-email"_s, json{{"email", str(email)}}, token);
    appLog(u"[Murmo] Backend: contact email sent"_s);
}

json BackendClient::profileBody(const Config::Values &config)
{
    return {
        {"device_id", str(config.deviceId)},
        {"profession", str(config.profession)},
        {"profession_role", str(config.professionRole)},
        {"profession_specialties", strings(config.professionSpecialties)},
        {"dictation_types", strings(config.dictationTypes)},
        {"practice_areas", strings(config.lawyerPracticeAreas)},
        {"dictation_mode", str(config.dictationMode)},
    };
}

void BackendClient::syncProfile()
{
    // One snapshot is taken before any waiting on the network, so the profile sent is the one at
    // the time of the call.
    syncProfile(Config::shared().snapshot());
}

void BackendClient::syncProfile(const Config::Values &profile)
{
    const auto token = acquireToken();
    if (!token)
        return;
    const json body = profileBody(profile);
    const auto reply = request(u"POST"_s, u"/profile"_s, body, token);
    if (reply && !reply->contains("_status"))
        appLog(u"[Murmo] Backend: profile synced"_s);
}

// Converts a stored entry to the form the server gets; the stored "type" is sent as "entry_type".
// A member that is missing or of the wrong type falls back to a default, so {"words": "5"} gives 0
// words and type "normal" instead of an exception.
json BackendClient::statsEntryJSON(const json &entry)
{
    const auto member = [&entry](const char *key) -> const json * {
        if (!entry.is_object())
            return nullptr;
        const auto it = entry.find(key);
        return it == entry.end() ? nullptr : &*it;
    };
    const auto text = [&](const char *key, const std::string &fallback) {
        const json *v = member(key);
        return v && v->is_string() ? v->get<std::string>() : fallback;
    };
    const auto number = [&](const char *key) {
        const json *v = member(key);
        return v && v->is_number() ? v->get<double>() : 0.0;
    };
    // A count written as 12.0 by another writer is still the integer 12.
    const auto count = [&](const char *key) -> std::int64_t {
        const json *v = member(key);
        if (!v)
            return 0;
        // Tested before is_number_integer(), which is true for unsigned values as well. A value
        // above INT64_MAX gives 0 instead of wrapping to a negative count.
        if (v->is_number_unsigned())
            return v->get<std::uint64_t>() <= std::uint64_t(INT64_MAX) ? std::int64_t(v->get<std::uint64_t>()) : 0;
        if (v->is_number_integer())
            return v->get<std::int64_t>();
        if (v->is_number_float()) {
            const double d = v->get<double>();
            // The bounds are -2^63, which fits, and 2^63, which is one too many, hence >= and <.
            // Converting a double outside them would be undefined. 12.0 gives 12, while 12.5 falls
            // through to 0.
            if (std::isfinite(d) && d == std::trunc(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
                return std::int64_t(d);
        }
        return 0;
    };
    const json *entryId = member("entry_id");

    return json{
        {"entry_id", entryId && entryId->is_string()
                         ? entryId->get<std::string>()
                         : str(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())},
        {"ts", text("ts", "")},
        {"words", count("words")},
        {"duration", number("duration")},
        {"wpm", number("wpm")},
        {"entry_type", text("type", "normal")},
    };
}

std::optional<json> BackendClient::syncStats()
{
    auto token = acquireToken();
    if (!token)
        return std::nullopt;

    // This list is kept until the reply is in, and only ids from it are marked as synced. An entry
    // recorded during the request is therefore not marked by mistake.
    const std::vector<json> entries = Stats::unsyncedEntries();
    json wire = json::array();
    for (const json &entry : entries)
        wire.push_back(statsEntryJSON(entry));
    const Stats::Summary summary = Stats::summary();
    const json body = {
        {"entries", wire},
        {"baseline", {
            {"total_words", summary.totalWords},
            {"total_sessions", summary.totalSessions},
            {"total_duration_secs", summary.totalMinutes * 60.0},
            {"days_active", summary.daysActive},
        }},
    };

    auto reply = request(u"POST"_s, u"/stats/sync"_s, body, token);
    if (!reply)
        return std::nullopt;
    if (hasStatus(*reply, 401)) {
        token = registerDevice();
        if (!token)
            return std::nullopt;
        // The same body goes out again under the new token, once; another 401 is caught by the
        // "_status" check below.
        reply = request(u"POST"_s, u"/stats/sync"_s, body, token);
        if (!reply)
            return std::nullopt;
    }
    // Only a plain 200 counts: anything carrying a status leaves every entry unsynced.
    if (reply->contains("_status"))
        return std::nullopt;

    if (!entries.empty()) {
        QSet<QString> ids;
        for (const json &entry : entries) {
            const auto it = entry.find("entry_id");
            if (it != entry.end() && it->is_string())
                ids.insert(QString::fromStdString(it->get<std::string>()));
        }
        if (!ids.isEmpty())
            Stats::markSynced(ids);
    }
    // The reply is an object here, since parseReply() gives nothing for a 200 with any other body.
    Stats::mergeRemote(*reply);
    appLog(u"[Murmo] Stats: synced %1 entries, merged from server"_s.arg(entries.size()));
    return reply;
}
