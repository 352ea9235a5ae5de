#pragma once

#include <QString>

#include <functional>

class Config;
class SnippetStore;
class VocabularyStore;

// What the Dictionary page's view models work on. The program passes the shared stores and
// real dialogs (DictionaryDialogs); tests pass stores over a temporary folder and scripted
// dialogs.
struct DictionaryServices {
    VocabularyStore *vocabulary = nullptr;
    SnippetStore *snippets = nullptr;
    Config *config = nullptr;
    // Asks for one glossary file; an empty path means the user cancelled.
    std::function<QString()> chooseGlossaryFile;
    // An informational alert with one OK button; returns when it is closed.
    std::function<void(const QString &title, const QString &message)> showInformation;
    // Stores the profession vocabulary text (the settings model's setter, which parses, writes
    // Config and saves); the card never writes Config itself. The callback gets on the main
    // thread whether the settings file was written.
    std::function<void(const QString &, std::function<void(bool saved)>)> setProfessionVocabularyText;
    // Milliseconds without a keystroke after which a vocabulary editor commits.
    int commitDelayMs = 1000;
};
