#pragma once

#include <QString>
#include <QStringView>

// Code points read out of UTF-16 text, for the rules that walk it character by character.
// Pure and safe from any thread.
namespace CodePoints {

// The code point that starts at `i` (a lone surrogate as it is); `length` gets its UTF-16 units.
char32_t at(QStringView text, qsizetype i, qsizetype *length = nullptr);

// The code point that ends right before `end` (a lone surrogate as it is); `length` gets its
// UTF-16 units.
char32_t before(QStringView text, qsizetype end, qsizetype *length);

// `codePoint` upper-cased, as a string ("ß" is "SS").
QString upperCased(char32_t codePoint);

} // namespace CodePoints
