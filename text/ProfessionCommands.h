#pragma once

#include "ProfessionData.h"

#include <QList>
#include <QString>

// A profession's spoken commands inside a dictation ("fade out", "end quote", "footnote").
// Pure and safe from any thread.
namespace ProfessionCommands {

// `text` with each of `commands` (in order) replaced by its output, taken literally, where its
// phrase stands at the start of the text or after the end of a sentence, clause or line; the
// white space before the phrase goes, and an output that begins with none keeps the text before
// it apart (one space after a sentence's mark, a line feed where one was), but for one that
// closes what stands before it (a quote, a footnote's marker). An output that ends a sentence
// is followed by one space and by `sentenceBreak` (a noncharacter, 0 for none), which the
// sentence capitals read as the end of one.
QString replace(const QString &text, const QList<ProfessionData::VoiceCommand> &commands, char16_t sentenceBreak);

} // namespace ProfessionCommands
