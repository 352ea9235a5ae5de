#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include "WriteOutcome.h"

#include <optional>

class VocabularyStore;

// A legal glossary file turned into vocabulary terms. Pure functions, any thread.
//
// The file is read as strict UTF-8: one invalid byte gives no terms at all (a file in another
// encoding would otherwise import mangled words). By the extension, compared in lower case:
//   "json": the strings of the array under "terms" of a top-level object, unchanged;
//   "csv":  from each line the text before the first comma (quote marks kept), trimmed;
//   else:   each line, trimmed.
// Lines end at any of U+000A..U+000D, U+0085, U+2028, U+2029; trimming removes the horizontal
// tab and the Unicode space separators; lines left empty are dropped.
namespace GlossaryImport {

inline constexpr qsizetype kMaxFileBytes = 16 * 1024 * 1024;

QStringList parseTerms(QByteArrayView bytes, const QString &fileName);

// The trimmed, non-empty terms as the file gives them; nothing at all when the file cannot be
// read, is over kMaxFileBytes or yields no term.
QStringList readTerms(const QString &path);

struct Outcome {
    qsizetype added = 0;    // new entries in the vocabulary store
    qsizetype skipped = 0;  // terms already held, or repeated in the file
    bool refused = false;   // the store was full: nothing added
};

// Adds the terms to the store as plain "manual" words (VocabularyStore::addWords). Nothing,
// and nothing saved, for an empty list. `written` hears of the file write when new entries were
// made (a failed write takes them back out of the store first); with none added nothing is
// written and it is not called.
std::optional<Outcome> importTerms(VocabularyStore &store, const QStringList &terms, WriteReceiver written = {});

inline const QString alertTitle = QStringLiteral("Glossary Imported");
inline const QString failedTitle = QStringLiteral("Glossary Not Imported");
// "Added 2 new terms (1 duplicates skipped)."
QString alertMessage(const Outcome &outcome);

} // namespace GlossaryImport
