/*
 * Reads the whole resource into memory, parses it, and logs either kind of failure before
 * returning nothing.
 */
#include "JsonResource.h"

#include "AppLog.h"

#include <QFile>

using namespace Qt::StringLiterals;

std::optional<nlohmann::json> loadJsonResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        appLog(u"[Murmo] ERROR: %1: cannot be opened"_s.arg(path));
        return std::nullopt;
    }
    nlohmann::json document = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    // With exceptions turned off, invalid text yields a discarded value, which isn't an object
    // either, so this test catches both cases.
    if (!document.is_object()) {
        appLog(u"[Murmo] ERROR: %1: not a JSON object"_s.arg(path));
        return std::nullopt;
    }
    return document;
}
