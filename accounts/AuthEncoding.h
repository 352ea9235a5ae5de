#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

// Small pieces shared by the sign-in flows: random values, Base64url, query and form encoding
// and the bounded parsing of the providers' JSON replies.
namespace AuthEncoding {

// `count` bytes from the kernel's secure random source (getrandom). Nothing when it fails: a
// sign-in never falls back to a predictable value.
std::optional<QByteArray> secureRandomBytes(int count);

// Where the flows take their random bytes; tests hand in failing or fixed sources.
using RandomSource = std::function<std::optional<QByteArray>(int count)>;

// RFC 4648 Base64url without the trailing "=".
QString base64Url(const QByteArray &bytes);

// A version-4 UUID made of 16 random bytes, upper-case, with hyphens (36 characters).
QString uuidText(QByteArray randomBytes);

// A value percent-encoded for a query or a form: letters, digits, "-._~" and ":" and "/" stay,
// everything else ("+", "&", "=", "%", "#", space, non-ASCII bytes) is escaped.
QString encodeValue(const QString &value);

// "key=value&key=value" with encoded values, in the given order.
QString encodeQuery(const QList<QPair<QString, QString>> &items);

// The body of a JSON reply when it is an object no deeper than 32 levels; nothing otherwise.
std::optional<nlohmann::json> parseObject(const QByteArray &body);

// A text member of a JSON object, or nothing when it is missing or not text.
std::optional<QString> textMember(const nlohmann::json &object, const char *key);

// Replies of the sign-in services are small; anything beyond this is cut off as an error.
inline constexpr qint64 maxReplyBytes = 1 << 20;

} // namespace AuthEncoding
