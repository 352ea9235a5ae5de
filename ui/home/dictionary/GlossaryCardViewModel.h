#pragma once

#include "DictionaryServices.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class CustomVocabularyCardViewModel;

// The legal glossary card (shown for a lawyer only): imports a file's terms into the vocabulary
// store and says how many were new. Main thread only.
class GlossaryCardViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings page")

public:
    // `vocabularyCard` gives the page's vocabulary card (or null), so that its pending edit
    // lands before the import and it shows the imported terms after.
    GlossaryCardViewModel(DictionaryServices services, std::function<CustomVocabularyCardViewModel *()> vocabularyCard,
                      QObject *parent = nullptr);

    // Asks for a file, adds its terms to the vocabulary store (VocabularyStore::addWords) and
    // shows "Glossary Imported". A cancelled choice, an unreadable file or one without terms
    // changes and shows nothing.
    Q_INVOKABLE void importGlossary();

private:
    DictionaryServices services_;
    std::function<CustomVocabularyCardViewModel *()> vocabularyCard_;
};
