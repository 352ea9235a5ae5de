#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// One voice snippet: a spoken trigger phrase and the text typed in its place.
struct Snippet {
    QUuid id;          // identity; a new random UUID when the snippet is created
    QString trigger;   // as the user typed it, trimmed (matching uses its normal form)
    QString body;      // the text inserted, trimmed at both ends, inner line breaks kept
    QDateTime addedAt; // when the snippet was created
    qint64 hits = 0;   // expansions so far

    friend bool operator==(const Snippet &, const Snippet &) = default;

    // An equal snippet whose strings share no storage with this one (see StoreFormat::unshared).
    Snippet unsharedCopy() const;

    // One object of "snippets.json": exactly the keys "id", "trigger", "body", "addedAt", "hits".
    nlohmann::json toJson() const;

    // All five keys are required with their types ("addedAt" an internet date-time in whole
    // seconds); unknown keys are ignored. Nothing when anything is missing or wrong.
    static std::optional<Snippet> fromJson(const nlohmann::json &object);
};
