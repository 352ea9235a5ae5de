#include "GlossaryCardViewModel.h"

#include "GlossaryImport.h"

GlossaryCardViewModel::GlossaryCardViewModel(DictionaryServices services, QObject *parent)
    : QObject(parent)
    , services_(std::move(services))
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
    const std::optional<GlossaryImport::Outcome> outcome = GlossaryImport::importTerms(*services_.vocabulary, terms);
    if (outcome && services_.showInformation)
        services_.showInformation(GlossaryImport::alertTitle, GlossaryImport::alertMessage(*outcome));
}
