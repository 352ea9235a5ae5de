#include "CappedJson.h"

#include <QFile>

#include <cerrno>

namespace CappedJson {

bool withinDepth(QByteArrayView bytes, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    for (; p < end; ++p) {
        const char ch = *p;
        if (inString) {
            if (ch == '\\')
                ++p;  // the escaped character cannot end the string
            else if (ch == '"')
                inString = false;
            continue;
        }
        switch (ch) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return false;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

std::optional<nlohmann::json> parse(QByteArrayView bytes, const Limits &limits, QString *why)
{
    const auto fail = [why](const QString &reason) -> std::optional<nlohmann::json> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (bytes.size() > limits.maxBytes)
        return fail(QStringLiteral("larger than %1 bytes").arg(limits.maxBytes));
    if (!withinDepth(bytes, limits.maxDepth))
        return fail(QStringLiteral("nested deeper than %1 levels").arg(limits.maxDepth));
    nlohmann::json document = nlohmann::json::parse(bytes.data(), bytes.data() + bytes.size(), nullptr,
                                                    /*allow_exceptions=*/false);
    if (document.is_discarded())
        return fail(QStringLiteral("not valid JSON"));
    return document;
}

std::optional<QByteArray> readBytes(const QString &path, qsizetype maxBytes, bool *missing, QString *problem)
{
    *missing = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists())
            *missing = true;
        else
            *problem = file.errorString();
        return std::nullopt;
    }
    // A regular file says its size: refuse a large one unread, and read the rest in one
    // allocation of the right size. One byte more than allowed tells a file at the cap from a
    // larger one for files that do not know their size.
    if (file.size() > maxBytes) {
        *problem = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return std::nullopt;
    }
    QByteArray bytes = file.size() > 0 ? file.readAll() : file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *problem = file.errorString();
        return std::nullopt;
    }
    if (bytes.size() > maxBytes) {
        *problem = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return std::nullopt;
    }
    return bytes;
}

FileResult readFile(const QString &path, const Limits &limits)
{
    FileResult result;
    const auto bytes = readBytes(path, limits.maxBytes, &result.missing, &result.problem);
    if (bytes)
        result.document = parse(*bytes, limits, &result.problem);
    return result;
}

} // namespace CappedJson
