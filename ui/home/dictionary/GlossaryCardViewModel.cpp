/*
 * Runs the glossary import for a card and reports it once the outcome is known. The path goes from
 * the chosen file through GlossaryImport to the store, and the alert comes from one of two places:
 * the write receiver when new terms are being saved, or importGlossary() itself when nothing was
 * written.
 */
#include "GlossaryCardViewModel.h"

#include "GlossaryImport.h"

#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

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
    // The alert tells what the file holds now: it waits for the write of the new terms.
    auto imported = std::make_shared<GlossaryImport::Outcome>();
    QPointer<GlossaryCardViewModel> self(this);
    // The receiver reads the counts through the shared `imported`, which is filled only after
    // importTerms returns, so it must run later than that. The QPointer covers a card destroyed
    // before the write ends.
    const std::optional<GlossaryImport::Outcome> outcome =
        GlossaryImport::importTerms(*services_.vocabulary, terms, [self, imported](const WriteOutcome &written) {
            if (self)
                self->tell(*imported, written);
        });
    if (!outcome)
        return;
    *imported = *outcome;
    // Refused, or nothing new: nothing was written.
    if (outcome->refused || outcome->added == 0)
        tell(*outcome, {});
}

void GlossaryCardViewModel::tell(const GlossaryImport::Outcome &outcome, const WriteOutcome &written)
{
    if (!services_.showInformation)
        return;
    if (written.written())
        services_.showInformation(GlossaryImport::alertTitle, GlossaryImport::alertMessage(outcome));
    else
        services_.showInformation(GlossaryImport::failedTitle, written.userText(u"Couldn't save the glossary's terms"_s));
}
