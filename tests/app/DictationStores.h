#pragma once

// The dictation controller's stores (learned terms, vocabulary, snippets) in a folder of the
// test's own, a small English word list, and the environment over them that sends no backend
// event and syncs no statistics. The rest of the environment is the controller's default.
#include "Config.h"
#include "DictationController.h"
#include "LearnedTerms.h"
#include "ScreenTerms.h"
#include "SnippetStore.h"
#include "VocabularyStore.h"

#include <QDir>
#include <QSet>
#include <QString>

struct DictationStores
{
    DictationStores(const QString &folder, QSet<QString> englishWords)
        : learned(QDir(folder).filePath(QStringLiteral("learned_terms.json"))),
          vocabulary(QDir(folder).filePath(QStringLiteral("vocabulary2.json")), Config::shared()),
          snippets(QDir(folder).filePath(QStringLiteral("snippets.json"))),
          english(std::move(englishWords)),
          failedRecordingsFolder(QDir(folder).filePath(QStringLiteral("failed_recordings")))
    {
    }

    DictationController::Environment environment()
    {
        DictationController::Environment env;
        env.sendEvent = [](const QString &) {};
        env.syncStats = [] {};
        env.englishWords = [this] { return &english; };
        env.failedRecordingsFolder = failedRecordingsFolder;
        env.vocabulary = &vocabulary;
        env.snippets = &snippets;
        env.learnedTerms = &learned;
        return env;
    }

    // Waits for the stores' writes still in flight.
    void waitForWrites()
    {
        vocabulary.waitForWrites();
        snippets.waitForWrites();
    }

    LearnedTerms learned;
    VocabularyStore vocabulary;
    SnippetStore snippets;
    ScreenTerms::WordList english;
    QString failedRecordingsFolder;
};
