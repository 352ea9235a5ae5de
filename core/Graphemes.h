#pragma once

#include <QString>

#include <optional>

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

// How a field and a terminal step over `text` at the end of their line, for taking it back:
// toolkits count characters of several code points differently (a Devanagari conjunct is one
// character to Qt and two steps of GTK's cursor; a flag one character to Qt and two BackSpaces
// to a shell), so a count is used only where it is certain.
//
// In a text field (Shift+Left): true when every toolkit's cursor steps over `text` one code
// point at a time, as many steps as characterCount(): each character is one code point, none
// of them a mark, a format character (a joiner), a regional indicator (flags), an emoji
// modifier or a Hangul jamo.
bool stepsAlikeInEveryField(const QString &text);

// In a terminal, where readline (bash's line editor, Python's) deletes with BackSpace: how many
// presses delete exactly `text` at the end of its line in a UTF-8 locale. A press deletes one
// code point of nonzero width (an ASCII one always) with the zero-width ones after it ("e" and
// U+0301 is one press, a flag two, "नमस्ते" four), widths as the C library counts them.
// Nothing when no count deletes exactly `text` (its first code point has no width: its press
// would take the character before it too) or the system has no UTF-8 locale.
std::optional<qsizetype> terminalBackSpaces(const QString &text);

} // namespace Graphemes
