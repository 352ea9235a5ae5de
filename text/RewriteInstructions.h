#pragma once

#include "ContextReader.h"

#include <QSet>
#include <QString>
#include <QStringList>

// What the language model is told: the system prompts of the three output modes (format and
// correct, translate into English, transliterate into Latin script), the user message that
// carries a dictation with its surroundings, and the prompts of AI commands and memory
// recall. The long texts live in the compiled-in resource ":/text/rewrite-texts.json".
//
// Every builder reads the settings (Config::shared()) and the learned terms at the moment it
// is called and keeps nothing; all are safe from any thread.
namespace RewriteInstructions {

// One text of the resource by name; an unknown name is a build fault (logged, empty).
QString text(const char *name);

// The application's name, or "an app" when it is unknown.
QString appLabel(const ContextReader::Context &context);

// The tone of a rewrite for the application with this identifier (first matching row of
// chat, mail, developer, documents; else "natural and clear").
QString tone(const QString &appBundleId);
// The tone of an AI command, from its own, shorter table.
QString commandTone(const QString &appBundleId);

// "English" for "en" and so on for 36 codes; any other code names itself.
QString languageName(const QString &code);
// The instruction to answer in the spoken language ("auto") or in the named one.
QString languageRule(const QString &language);

// A sentence or more on the user's profession, role, practice areas, specialties and kind
// of dictations; empty when no profession (or "other") is set.
QString professionContext();

// The terms whose lower-cased form `seen` does not hold yet, in order, each added to `seen`;
// the first spelling wins.
QStringList uniqueTerms(const QStringList &terms, QSet<QString> &seen);

// System prompts of the output modes "transcribe" (and any unknown mode), "translate" and
// "transliterate".
QString systemPrompt(const ContextReader::Context &context, const QString &language);
QString translatePrompt(const ContextReader::Context &context);
QString transliteratePrompt(const ContextReader::Context &context);

// The note on words the recogniser was unsure of, appended to any system prompt; empty for
// an empty list.
QString lowConfidenceNote(const QStringList &ranges);

// The dictation block, preceded in the mode "transcribe" by the field, before-cursor and
// selection blocks that apply.
QString userMessage(const QString &text, const ContextReader::Context &context);

// AI commands: a command is a recall request when it asks for something dictated earlier
// ("what did I say about ...").
bool isRecallRequest(const QString &command);
QString memoryPrompt();
QString memoryUserMessage(const QString &command, const QString &history);
QString commandSystemPrompt(const ContextReader::Context &context);
// The field block, then the selection block or else the clipboard block, then the command.
QString commandUserMessage(const QString &command, const ContextReader::Context &context);

} // namespace RewriteInstructions
