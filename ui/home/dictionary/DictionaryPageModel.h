#pragma once

#include "CustomVocabularyCardModel.h"
#include "DictionaryServices.h"
#include "SnippetsViewModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The Dictionary section: the custom vocabulary card (with the replacement rules), the voice
// snippets and, for a lawyer, the legal glossary import. Built anew each time the page is
// shown, so it reads the stores and the stored profession then; it reads the stores again
// after each of its own changes. Main thread only.
class DictionaryPageModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(CustomVocabularyCardModel *vocabulary READ vocabulary CONSTANT)
    Q_PROPERTY(SnippetsViewModel *snippets READ snippets CONSTANT)
    Q_PROPERTY(bool glossaryVisible READ glossaryVisible CONSTANT)

public:
    DictionaryPageModel(DictionaryServices services, QObject *parent = nullptr);

    CustomVocabularyCardModel *vocabulary() { return &vocabulary_; }
    SnippetsViewModel *snippets() { return &snippets_; }
    // The stored profession is "lawyer".
    bool glossaryVisible() const { return glossaryVisible_; }

    // Asks for a file, adds its terms to the vocabulary store and says how many were new. A
    // cancelled choice, an unreadable file or one without terms changes and shows nothing.
    Q_INVOKABLE void importGlossary();

private:
    DictionaryServices services_;
    CustomVocabularyCardModel vocabulary_;
    SnippetsViewModel snippets_;
    bool glossaryVisible_ = false;
};
