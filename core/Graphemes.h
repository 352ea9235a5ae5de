#pragma once

#include <QString>

// Text measured and cut in user-perceived characters (grapheme clusters): a letter with its
// combining marks, an emoji with its modifiers or joiners, or a flag counts once, and a cut
// never splits one (nor a surrogate pair). Pure and safe from any thread.
namespace Graphemes {

// The number of user-perceived characters of `text`.
qsizetype characterCount(const QString &text);

// The first / last `count` user-perceived characters of `text`: all of it when it is
// shorter, nothing when `count` <= 0.
QString firstCharacters(const QString &text, qsizetype count);
QString lastCharacters(const QString &text, qsizetype count);

} // namespace Graphemes
