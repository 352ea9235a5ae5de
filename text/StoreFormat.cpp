#include "StoreFormat.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "CappedJson.h"
#include "DataFolder.h"
#include "FileLock.h"
#include "InternetDateTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QRegularExpression>

namespace StoreFormat {

QUuid newId() { return QUuid::createUuid(); }

QString idText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parseId(const std::string &text)
{
    static const QRegularExpression shape(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString string = QString::fromStdString(text);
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
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseDate(const std::string &text)
{
    const std::optional<QDateTime> date = parseInternetDateTime(QString::fromStdString(text));
    return date ? std::optional(date->toUTC()) : std::nullopt;
}

std::optional<nlohmann::json> readFile(const QString &path)
{
    CappedJson::FileResult file = CappedJson::readFile(path, {.maxBytes = kMaxFileBytes});
    if (file.missing)
        return std::nullopt;
    if (!file.document) {
        AtomicFile::moveAside(path, file.problem);
        return std::nullopt;
    }
    return std::move(file.document);
}

void writeArrayFile(const QString &path, const nlohmann::json &array)
{
    std::string bytes;
    try {
        bytes = array.dump();
    } catch (const nlohmann::json::exception &error) {
        appLog(QStringLiteral("[Murmo] ERROR: cannot encode %1: %2").arg(path, QString::fromUtf8(error.what())));
        return;
    }
    DataFolder::ensureFolderFor(path);
    FileLock fileLock(path);
    AtomicFile::write(path, QByteArray::fromStdString(bytes));
}

QString unshared(const QString &text)
{
    return QString(text.constData(), text.size());
}

} // namespace StoreFormat
