#include "GlossaryCardViewModel.h"

#include "CustomVocabularyCardViewModel.h"
#include "GlossaryImport.h"

GlossaryCardViewModel::GlossaryCardViewModel(DictionaryServices services,
                                     std::function<CustomVocabularyCardViewModel *()> vocabularyCard, QObject *parent)
    : QObject(parent)
    , services_(std::move(services))
    , vocabularyCard_(std::move(vocabularyCard))
{
}

void GlossaryCardViewModel::importGlossary()
{
    if (!services_.chooseGlossaryFile)
        return;
    const QString path = services_.chooseGlossaryFile();
    if (path.isEmpty())
        return;
    const QStringList terms = GlossaryImport::readTerms(path);
    if (terms.isEmpty())
        return;
    CustomVocabularyCardViewModel *card = vocabularyCard_ ? vocabularyCard_() : nullptr;
    if (card)
        card->commitPending();
    const std::optional<GlossaryImport::Outcome> outcome = GlossaryImport::importTerms(*services_.vocabulary, terms);
    if (card) {
        card->reloadCustom();
        card->rules()->reload();
    }
    if (outcome && services_.showInformation)
        services_.showInformation(GlossaryImport::alertTitle, GlossaryImport::alertMessage(*outcome));
}
