/*
 * Converts a vocabulary entry to and from its JSON object and makes copies that share no string
 * storage. Reading is all or nothing: the first missing or mistyped field ends it, so the caller
 * gets a complete entry or none.
 */
#include "VocabEntry.h"

#include "StoreFormat.h"

#include <nlohmann/json.hpp>


namespace {

using json = nlohmann::json;

// An absent key and a value of another type both give nothing, while an empty string is a value
// and comes back as one.
std::optional<QString> stringField(const json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

VocabEntry VocabEntry::unsharedCopy() const
{
    // The variants start empty and are copied one by one below, since copying the QStringList
    // would share its block and those of its strings.
    VocabEntry copy{id, StoreFormat::unshared(word), {}, StoreFormat::unshared(source), addedAt, hits};
    copy.variants.reserve(variants.size());
    for (const QString &variant : variants)
        copy.variants.append(StoreFormat::unshared(variant));
    return copy;
}

json VocabEntry::toJson() const
{
    json variantArray = json::array();
    for (const QString &variant : variants)
        variantArray.push_back(variant.toStdString());
    // Each inner list is a pair that begins with a string, so nlohmann::json builds an object
    // here, not an array.
    return json{
        {"id", StoreFormat::idText(id).toStdString()},
        {"word", word.toStdString()},
        {"variants", std::move(variantArray)},
        {"source", source.toStdString()},
        {"addedAt", StoreFormat::dateText(addedAt).toStdString()},
        {"hits", hits},
    };
}

std::optional<VocabEntry> VocabEntry::fromJson(const json &object)
{
    if (!object.is_object())
        return std::nullopt;
    VocabEntry entry;

    const auto id = object.find("id");
    if (id == object.end() || !id->is_string())
        return std::nullopt;
    const auto uuid = StoreFormat::parseId(id->get<std::string>());
    if (!uuid)
        return std::nullopt;
    entry.id = *uuid;

    const auto word = stringField(object, "word");
    const auto source = stringField(object, "source");
    if (!word || !source)
        return std::nullopt;
    entry.word = *word;
    entry.source = *source;

    const auto variants = object.find("variants");
    if (variants == object.end() || !variants->is_array())
        return std::nullopt;
    // One variant that is not a string rejects the whole entry instead of being left out; an empty
    // array is accepted.
    for (const json &variant : *variants) {
        if (!variant.is_string())
            return std::nullopt;
        entry.variants.append(QString::fromStdString(variant.get<std::string>()));
    }

    const auto addedAt = object.find("addedAt");
    if (addedAt == object.end() || !addedAt->is_string())
        return std::nullopt;
    const auto date = StoreFormat::parseDate(addedAt->get<std::string>());
    if (!date)
        return std::nullopt;
    entry.addedAt = *date;

    const auto hits = object.find("hits");
    if (hits == object.end())
        return std::nullopt;
    // parseCount checks the type itself, so only absence is tested above: 2.0 is read as 2, a
    // quoted "2" rejects the entry.
    const std::optional<qint64> count = StoreFormat::parseCount(*hits);
    if (!count)
        return std::nullopt;
    entry.hits = *count;
    return entry;
}
