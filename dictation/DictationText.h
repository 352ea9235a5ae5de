#pragma once

#include "Graphemes.h"

#include <QString>
#include <QStringList>

// Small text measures shared by the dictation pipeline's stages. Pure and safe from any thread.
namespace DictationText {

// `text` without spaces, tabs and the other space separators at both ends; line breaks stay.
QString trimWhiteSpace(const QString &text);

// `text` without Unicode punctuation characters at both ends.
QString trimPunctuation(const QString &text);

// The number of user-perceived characters (grapheme clusters).
using Graphemes::characterCount;

// The parts of `text` between single spaces (U+0020), empty parts skipped.
QStringList wordsAtSpaces(const QString &text);

// A word's comparison key: lower-cased, punctuation trimmed from both ends.
QString wordKey(const QString &word);

// True when the first user-perceived character is upper-case: one code point with the Unicode
// Uppercase property, or a character that equals its upper-case form and differs from its
// lower-case form.
bool startsWithCapital(const QString &word);

} // namespace DictationText
