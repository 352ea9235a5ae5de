#pragma once

#include <QRegularExpression>
#include <QString>

// The regular expressions of the text stages: read the Unicode way and compiled once, where
// they are made. Safe from any thread.
namespace TextPatterns {

// Patterns read "\s", "\b" and "\w" the Unicode way, as the transcripts are Unicode.
constexpr auto unicode = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto caseInsensitive = QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption;

// `pattern` compiled now, so that its first match pays nothing for it.
QRegularExpression compiled(const QString &pattern, QRegularExpression::PatternOptions options);

} // namespace TextPatterns
