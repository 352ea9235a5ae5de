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
// which the profession's commands (ProfessionCommands) and the built-in punctuation and line
// commands (SpokenPunctuation) are replaced, spoken enumerations become numbered lists
// (NumberedLists), sentences are capitalised (SentenceCapitals) and the spacing around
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

// The edit commands: lower-case phrase -> action name.
const QHash<QString, QString> &editCommands();

} // namespace VoiceCommands
