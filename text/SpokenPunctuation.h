#pragma once

#include <QString>

// The built-in spoken punctuation and line commands ("comma", "new line", "open quote", ...).
// Pure and safe from any thread; the table is built once and never changes.
namespace SpokenPunctuation {

// `text` with every built-in command replaced, in the table's order. A punctuation mark gets
// one space after it; line breaks, tabs and the other marks are inserted alone ("open quote"
// brings its own space before the mark). A closing quote or parenthesis keeps the marks spoken
// after it ("close quote comma she said" is '", she said') and gets one space after them,
// unless the line or text ends there or another closer follows. A command takes the spaces and
// tabs around it, never a line feed.
QString replace(const QString &text);

} // namespace SpokenPunctuation
