#pragma once

#include "DictionaryServices.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The legal glossary card (shown for a lawyer only): imports a file's terms into the vocabulary
// store and says how many were new. The vocabulary card shows the imported terms by the store's
// own announcement of the change. Main thread only.
class GlossaryCardViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings page")

public:
    explicit GlossaryCardViewModel(DictionaryServices services, QObject *parent = nullptr);

    // Asks for a file, adds its terms to the vocabulary store (VocabularyStore::addWords) and
    // shows "Glossary Imported". A cancelled choice, an unreadable file or one without terms
    // changes and shows nothing.
    Q_INVOKABLE void importGlossary();

private:
    DictionaryServices services_;
};
