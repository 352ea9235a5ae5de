#pragma once

#include <QString>

// How much of a text from outside (a model's answer, a calendar's fields, a name, a title) the
// program keeps: a name or a title fits a few lines of a window, a longer text (a summary, an
// item of notes) the part a window shows in place. The windows draw outside text within the
// same bounds (ui/components/OutsideText); the engines cut what arrives to them, so that no
// step of the main thread, no file and no log line carries megabytes a server sent. Pure and
// safe from any thread.
namespace OutsideTextLimits {

// A line of a window: a name, a title, a subject.
inline constexpr qsizetype lineChars = 300;
inline constexpr qsizetype lineBreaks = 3;
// A text shown in place, the rest behind "Show all": a summary, an item of notes.
inline constexpr qsizetype inPlaceChars = 2000;
inline constexpr qsizetype inPlaceBreaks = 40;

// `text` when it holds at most `chars` UTF-16 units; else its first `chars` (one less when the
// last would split a surrogate pair) followed by "…", which tells that it was cut.
QString cut(const QString &text, qsizetype chars);

// cut(text, lineChars): a title, a name, a heading.
inline QString line(const QString &text) { return cut(text, lineChars); }

} // namespace OutsideTextLimits
