/*
 * Provides the random values, text encodings and bounded JSON reading that the sign-in flows build
 * their requests and checks on. Failures come back as empty optionals, so callers must test before
 * use.
 */
#include "AuthEncoding.h"

#include "CappedJson.h"

#include <QUrl>
#include <QUuid>

#include <sys/random.h>

#include <cerrno>

namespace AuthEncoding {

std::optional<QByteArray> secureRandomBytes(int count)
{
    QByteArray bytes(count, '\0');
    qsizetype filled = 0;
    while (filled < count) {
        // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the
        // loop goes on from the bytes already filled.
        const ssize_t n = ::getrandom(bytes.data() + filled, size_t(count - filled), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += n;
    }
    return bytes;
}

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString uuidText(QByteArray randomBytes)
{
    randomBytes.resize(16);
    // Only the marked bits change: 0xff becomes 0x4f here and 0xbf in byte 8, which leaves 122
    // random bits.
    randomBytes[6] = char((uchar(randomBytes[6]) & 0x0f) | 0x40);  // version 4
    randomBytes[8] = char((uchar(randomBytes[8]) & 0x3f) | 0x80);  // RFC 4122 variant
    return QUuid::fromRfc4122(randomBytes).toString(QUuid::WithoutBraces).toUpper();
}

QString encodeValue(const QString &value)
{
    // "a b+c" becomes "a%20b%2Bc"; a space is never written as "+".
    return QString::fromLatin1(QUrl::toPercentEncoding(value, ":/"));
}

QString encodeQuery(const QList<QPair<QString, QString>> &items)
{
    QString out;
    for (const auto &[key, value] : items) {
        if (!out.isEmpty())
            out += QLatin1Char('&');
        out += encodeValue(key) + QLatin1Char('=') + encodeValue(value);
    }
    return out;
}

std::optional<nlohmann::json> parseObject(const QByteArray &body)
{
    // Linear in the reply: the depth is checked by a scan before the parse (a parser callback
    // that counted depth made a reply of many small objects quadratic).
    std::optional<nlohmann::json> parsed = CappedJson::parse(body, {.maxBytes = maxReplyBytes, .maxDepth = 32});
    // Valid JSON that is an array or a plain value is refused too, so textMember() can look up
    // members by key.
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

std::optional<QString> textMember(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace AuthEncoding
