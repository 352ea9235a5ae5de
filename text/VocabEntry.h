#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// One rule of the user's vocabulary: the written form `word` and the spoken forms that are
// replaced by it.
struct VocabEntry {
    QUuid id;              // identity; a new random UUID when the entry is created
    QString word;          // the written form, trimmed, case kept
    QStringList variants;  // spoken forms: lower-case, trimmed, never empty, never the word itself
    QString source;        // "manual" or "learned"
    QDateTime addedAt;     // when the entry was created
    qint64 hits = 0;       // replacements made so far

    friend bool operator==(const VocabEntry &, const VocabEntry &) = default;

    // An equal entry whose strings and variant list share no storage with this one (see
    // StoreFormat::unshared).
    VocabEntry unsharedCopy() const;

    // One object of "vocabulary2.json": exactly the keys "id", "word", "variants", "source",
    // "addedAt" and "hits".
    nlohmann::json toJson() const;

    // All six keys are required with their types ("addedAt" an internet date-time in whole
    // seconds); unknown keys are ignored. Nothing when anything is missing or wrong.
    static std::optional<VocabEntry> fromJson(const nlohmann::json &object);
};
