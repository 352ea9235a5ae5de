#pragma once

#include "ProfessionData.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Spoken commands in a finished transcript. A transcript that is only an edit command ("delete
// that", "select all", ...) gives no text and one action for the delivery to perform; one that
// is only a profession command gives that command's output; anything else is dictation, in
// which the profession's commands and the built-in punctuation and line commands are replaced,
// spoken enumerations become numbered lists, sentences are capitalised and the spacing around
// punctuation is cleaned up.
//
// Pure text transformations on the caller's thread; the tables are built once and never change,
// so every function is safe from any thread.
namespace VoiceCommands {

struct Result {
    QString text;
    QStringList actions; // one action name after an edit command, else empty
};

// What process() reads from the settings, gathered so that a caller (or a test) can give it.
struct Settings {
    QList<ProfessionData::VoiceCommand> professionCommands; // in order; outputs inserted literally
    bool autoCapitalize = true;                             // capitalise the first sentence too
    const QSet<QString> *knownCommands = nullptr;           // command names; installedCommands() when null
};

// The settings of Config::shared(): the chosen profession's commands and "auto_capitalize".
Settings currentSettings();

// Runs the commands of `text`. `bundleIdentifier` is the focused application's identifier when
// the dictation started (nothing when no context was captured); in an editor or terminal a
// transcript that reads as a shell command line keeps its letter case.
Result process(const QString &text, const std::optional<QString> &bundleIdentifier);
Result process(const QString &text, const std::optional<QString> &bundleIdentifier, const Settings &settings);

// Upper-cases the first letter after the end of a sentence, and the very first letter when
// `capitalizeFirst`. A sentence ends at a line feed and at a ".", "!" or "?" that is followed by
// white space or the end of the text, or directly by a closing quote or bracket whatever comes
// after it ('He said "hello."Then left'); an apostrophe before "s", "ll", "re", ... is a
// possessive or a contraction, not a quote ("Inc.'s" goes on); a full stop that closes an
// abbreviation of single letters ("e.g.", "i.e.") ends none. A mark followed directly by
// anything else is inside a number, a domain or a web address ("3.5", "example.com",
// "example.com/find?q=abc") and starts no sentence. Never lower-cases anything.
QString capitalizeSentences(const QString &text, bool capitalizeFirst);

// Spoken item markers ("number one ...", "number 2 ...") that really start list items become
// lines "1. ...", "2. ..." with the item text capitalised; the text is unchanged when none
// qualifies. A list must start at the beginning of the text or after the end of a sentence or
// clause; a run of consecutive numbers is taken as a whole, a single marker only when
// punctuation or a capital letter follows it.
QString formatNumberedLists(const QString &text);

// The same two, for process(): `sentenceBreak` (a noncharacter, 0 for none) stands right after
// a command's output that ends a sentence, and counts as the end of one.
QString capitalizeSentences(const QString &text, bool capitalizeFirst, char16_t sentenceBreak);
QString formatNumberedLists(const QString &text, char16_t sentenceBreak);

// The first letter upper-cased, everything else unchanged.
QString capitalizeFirstLetter(const QString &text);

// The edit commands: lower-case phrase -> action name.
const QHash<QString, QString> &editCommands();

} // namespace VoiceCommands
