/*
 * Turns identifiers, dates and counts into the text a store's JSON file holds and back, and reads
 * and writes that file whole. The parsers answer nothing for a value they do not accept, which
 * leaves the caller to decide what becomes of the entry around it. A write encodes first, then
 * checks the size, and only then touches the disk; reportWrite can afterwards carry its outcome to
 * the main thread. Apart from the compiled pattern in parseId, no state is kept between calls.
 */
#include "StoreFormat.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "CappedJson.h"
#include "DataFolder.h"
#include "FileLock.h"
#include "InternetDateTime.h"
#include "Tasks.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace StoreFormat {

QUuid newId() { return QUuid::createUuid(); }

QString idText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parseId(const std::string &text)
{
    static const QRegularExpression shape(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString string = QString::fromStdString(text);
    // QUuid::fromString also takes the braced form and answers a null id, not an error, for text
    // it cannot read, so the shape is tested first.
    if (!shape.match(string).hasMatch())
        return std::nullopt;
    return QUuid::fromString(string);
}

QDateTime now()
{
    const qint64 seconds = QDateTime::currentSecsSinceEpoch();
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QString dateText(const QDateTime &date)
{
    // The format string carries no zone, so the date is moved to UTC before the literal "Z" is
    // added: 10:30:00 at +01:00 becomes 09:30:00Z.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseDate(const std::string &text)
{
    const std::optional<QDateTime> date = parseInternetDateTime(QString::fromStdString(text));
    return date ? std::optional(date->toUTC()) : std::nullopt;
}

std::optional<nlohmann::json> readFile(const QString &path)
{
    // What a save of this store cut short left beside it (the program's start removes those of
    // the data folder too; a store may lie elsewhere).
    const QFileInfo info(path);
    AtomicFile::removeLeftTemporaries(info.absolutePath(), info.fileName());
    CappedJson::FileResult file = CappedJson::readFile(path, {.maxBytes = kMaxFileBytes});
    if (file.missing)
        return std::nullopt;
    if (!file.document) {
        // The file exists but gave no document; once it is out of the way, a later write to this
        // path does not replace its contents.
        AtomicFile::moveAside(path, file.problem);
        return std::nullopt;
    }
    return std::move(file.document);
}

std::optional<qint64> parseCount(const nlohmann::json &value)
{
    // nlohmann::json counts an unsigned number as an integer too, so this test comes first:
    // 9223372036854775808 would otherwise reach the signed conversion below and turn negative.
    if (value.is_number_unsigned()) {
        const auto count = value.get<std::uint64_t>();
        if (count > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(count);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double count = value.get<double>();
        // The upper bound is exclusive because 2^63 is exact as a double but one more than the
        // largest qint64, while -2^63 still fits. So 2.0 gives 2; 2.5 and the infinities give
        // nothing.
        if (std::isfinite(count) && count == std::trunc(count) && count >= -9.2233720368547758e18
            && count < 9.2233720368547758e18)
            return qint64(count);
    }
    return std::nullopt;
}

qint64 addOne(qint64 count)
{
    return count == std::numeric_limits<qint64>::max() ? count : count + 1;
}

bool isWritableDate(const QDateTime &date)
{
    if (!date.isValid())
        return false;
    // The year is taken after the move to UTC, as dateText writes it: 9999-12-31 23:30 at -01:00
    // falls in the year 10000 and is refused.
    const int year = date.toUTC().date().year();
    return year >= 1 && year <= 9999;
}

WriteOutcome writeArrayFile(const QString &path, const nlohmann::json &array)
{
    WriteOutcome outcome{.fileName = QFileInfo(path).fileName(), .failure = {}};
    std::string bytes;
    try {
        // dump() throws when a string is not valid UTF-8; encoding before the disk is touched
        // leaves the old file as it was.
        bytes = array.dump();
    } catch (const nlohmann::json::exception &error) {
        appLog(QStringLiteral("[Murmo] ERROR: cannot encode %1: %2").arg(path, QString::fromUtf8(error.what())));
        outcome.failure = QStringLiteral("the list could not be encoded");
        return outcome;
    }
    // A file over the read cap would be set aside at the next start: keep the last one that
    // fits, which the next start reads back whole.
    if (qsizetype(bytes.size()) > kMaxFileBytes) {
        appLog(QStringLiteral("[Murmo] ERROR: %1 not saved: %2 bytes is over the %3 MiB a store may hold; the saved file is kept")
                   .arg(path).arg(bytes.size()).arg(kMaxFileBytes / (1024 * 1024)));
        outcome.failure = QStringLiteral("over the %1 MB a list may hold").arg(kMaxFileBytes / (1024 * 1024));
        return outcome;
    }
    DataFolder::ensureFolderFor(path);
    // Held until the function returns, so the lock spans the whole write.
    FileLock fileLock(path);
    AtomicFile::write(path, QByteArray::fromStdString(bytes), &outcome.failure);
    return outcome;
}

void reportWrite(const QObject *store, WriteOutcome outcome, std::function<void()> undo, WriteReceiver written)
{
    if (!written && (!undo || outcome.written()))
        return;
    // The task may run after this call has returned, so it owns all it needs. The QPointer turns
    // null once the store is destroyed, which skips the undo but still tells the receiver.
    Tasks::onMain([guard = QPointer<const QObject>(store), outcome = std::move(outcome), undo = std::move(undo),
                   written = std::move(written)] {
        if (!outcome.written() && undo && guard)
            undo();
        if (written)
            written(outcome);
    }, true);
}

QString unshared(const QString &text)
{
    // Building from a pointer and a length copies the characters; copying the QString itself would
    // only share its block.
    return QString(text.constData(), text.size());
}

} // namespace StoreFormat
