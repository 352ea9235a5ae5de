#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>

// The English number words that spoken lists and vocabulary matching understand: "zero" to
// "twenty" and the tens up to "ninety". There is no "hundred" and no compound: a spoken
// "twenty one" is two words, 20 and 1. Tables are built once and never change, so every
// function is safe from any thread.
namespace NumberWords {

// Lower-case word -> value, 28 entries.
const QHash<QString, qint64> &table();

// The words of table() joined by "|", longest first; lower-case ASCII letters and bars only,
// so it can be put into a regular expression as it stands.
const QString &pattern();

// The value of `word` (any letter case) in table(); otherwise `word` read as a signed decimal
// integer ("+" or "-", then ASCII digits, nothing else, within 64 bits); otherwise nothing.
std::optional<qint64> value(QStringView word);

} // namespace NumberWords
