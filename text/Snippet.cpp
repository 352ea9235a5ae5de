/*
 * Converts a snippet to and from its JSON object and makes copies with string storage of their
 * own. Reading is strict: fromJson() gives a complete snippet or nothing, never one with defaults
 * filled in.
 */
#include "Snippet.h"

#include "StoreFormat.h"

#include <nlohmann/json.hpp>


using json = nlohmann::json;

Snippet Snippet::unsharedCopy() const
{
    return Snippet{id, StoreFormat::unshared(trigger), StoreFormat::unshared(body), addedAt, hits};
}

json Snippet::toJson() const
{
    return json{
        {"id", StoreFormat::idText(id).toStdString()},
        {"trigger", trigger.toStdString()},
        {"body", body.toStdString()},
        {"addedAt", StoreFormat::dateText(addedAt).toStdString()},
        {"hits", hits},
    };
}

std::optional<Snippet> Snippet::fromJson(const json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto id = object.find("id");
    const auto trigger = object.find("trigger");
    const auto body = object.find("body");
    const auto addedAt = object.find("addedAt");
    const auto hits = object.find("hits");
    // Presence comes before the types, because an end() iterator must not be dereferenced. The
    // type of "hits" is left to parseCount() below.
    if (id == object.end() || trigger == object.end() || body == object.end() || addedAt == object.end()
        || hits == object.end())
        return std::nullopt;
    if (!id->is_string() || !trigger->is_string() || !body->is_string() || !addedAt->is_string())
        return std::nullopt;

    Snippet snippet;
    const auto uuid = StoreFormat::parseId(id->get<std::string>());
    const auto date = StoreFormat::parseDate(addedAt->get<std::string>());
    // A string of the right type can still hold no valid id or date, and that rejects the object
    // too.
    if (!uuid || !date)
        return std::nullopt;
    snippet.id = *uuid;
    snippet.addedAt = *date;
    snippet.trigger = QString::fromStdString(trigger->get<std::string>());
    snippet.body = QString::fromStdString(body->get<std::string>());

    // A bad count rejects the whole snippet; it does not fall back to 0.
    const std::optional<qint64> count = StoreFormat::parseCount(*hits);
    if (!count)
        return std::nullopt;
    snippet.hits = *count;
    return snippet;
}
