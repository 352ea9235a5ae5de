#include "Snippet.h"

#include "StoreFormat.h"

#include <nlohmann/json.hpp>

#include <limits>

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
    if (id == object.end() || trigger == object.end() || body == object.end() || addedAt == object.end()
        || hits == object.end())
        return std::nullopt;
    if (!id->is_string() || !trigger->is_string() || !body->is_string() || !addedAt->is_string())
        return std::nullopt;

    Snippet snippet;
    const auto uuid = StoreFormat::parseId(id->get<std::string>());
    const auto date = StoreFormat::parseDate(addedAt->get<std::string>());
    if (!uuid || !date)
        return std::nullopt;
    snippet.id = *uuid;
    snippet.addedAt = *date;
    snippet.trigger = QString::fromStdString(trigger->get<std::string>());
    snippet.body = QString::fromStdString(body->get<std::string>());

    if (hits->is_number_unsigned()) {
        const auto value = hits->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        snippet.hits = qint64(value);
    } else if (hits->is_number_integer()) {
        snippet.hits = hits->get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    return snippet;
}
