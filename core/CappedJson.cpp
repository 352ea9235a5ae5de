#include "CappedJson.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Non-blocking, so that a FIFO put in the file's place cannot hold the open (the program
    // would wait for a writer that never comes); then only a regular file is read (a link to
    // one is followed; a FIFO, device, socket or folder is refused).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *missing = errno == ENOENT;
        *problem = qt_error_string(errno);
        return std::nullopt;
    }
    const auto fail = [fd, problem](const QString &why) -> std::optional<QByteArray> {
        ::close(fd);
        *problem = why;
        return std::nullopt;
    };
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        return fail(qt_error_string(errno));
    if (!S_ISREG(status.st_mode))
        return fail(QStringLiteral("not a regular file"));
    // A regular file says its size: refuse a large one unread, and read the rest in one
    // allocation of the right size. One byte more than the size tells a file that grew
    // meanwhile (or does not know its size) from one at the cap.
    const auto tooLarge = QStringLiteral("larger than %1 bytes").arg(maxBytes);
    if (status.st_size > maxBytes)
        return fail(tooLarge);
    QByteArray bytes(qsizetype(status.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxBytes)
                return fail(tooLarge);
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, maxBytes + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(qt_error_string(errno));
        if (got == 0)
            break;
        filled += got;
    }
    ::close(fd);
    bytes.truncate(filled);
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
