#pragma once

#include "DictionaryServices.h"
#include "GlossaryImport.h"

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

    // Asks for a file, adds its terms to the vocabulary store (VocabularyStore::addWords) and,
    // once they are written, shows "Glossary Imported"; a write that fails takes them back out
    // and shows "Glossary Not Imported" with the reason. A cancelled choice, an unreadable file
    // or one without terms changes and shows nothing.
    Q_INVOKABLE void importGlossary();

private:
    void tell(const GlossaryImport::Outcome &outcome, const WriteOutcome &written);

    DictionaryServices services_;
};
