/*
 * Builds the page's card models over one set of services and runs the glossary import straight
 * through: choose, read, store, reread, report. Cancelling or getting no terms ends it before the
 * cards or the store are touched.
 */
#include "DictionaryPageModel.h"

#include "Config.h"
#include "GlossaryImport.h"

using namespace Qt::StringLiterals;

// services_ is declared first, so it is filled before the two card models and glossaryVisible_
// read it; config must not be null here.
DictionaryPageModel::DictionaryPageModel(DictionaryServices services, QObject *parent)
    : QObject(parent)
    , services_(std::move(services))
    , vocabulary_(services_, this)
    , snippets_(services_, this)
    , glossaryVisible_(services_.config->profession() == u"lawyer")
{
}

void DictionaryPageModel::importGlossary()
{
    if (!services_.chooseGlossaryFile)
        return;
    const QString path = services_.chooseGlossaryFile();
    if (path.isEmpty())
        return;
    const QStringList terms = GlossaryImport::readTerms(path);
    if (terms.isEmpty())
        return;
    vocabulary_.commitPending();
    const std::optional<GlossaryImport::Outcome> outcome = GlossaryImport::importTerms(*services_.vocabulary, terms);
    vocabulary_.reloadCustom();
    vocabulary_.rules()->reload();
    if (outcome && services_.showInformation)
        services_.showInformation(GlossaryImport::alertTitle, GlossaryImport::alertMessage(*outcome));
}
