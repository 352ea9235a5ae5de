/*
 * Builds the view models of the dictionary cards from the window's services. Each factory goes
 * through one shared conversion to DictionaryServices; the vocabulary card also gets a callback
 * that saves the profession's words.
 */
#include "DictionaryCards.h"

#include "CustomVocabularyCardViewModel.h"
#include "GlossaryCardViewModel.h"
#include "HomeViewModel.h"
#include "SettingsTab.h"
#include "SnippetsViewModel.h"

#include <QPointer>

namespace DictionaryCards {

namespace {

// The stores go in by address, so they must outlive a view model built from the result.
DictionaryServices dictionaryServices(const HomeServices &services)
{
    DictionaryServices result;
    result.vocabulary = &services.vocabulary();
    result.snippets = &services.snippets();
    result.config = services.config;
    result.chooseGlossaryFile = services.chooseGlossaryFile;
    result.showInformation = services.showInformation;
    return result;
}

} // namespace

QObject *makeVocabularyCard(const HomeServices &services, SettingsTab *page)
{
    DictionaryServices dictionary = dictionaryServices(services);
    // The card commits pending text even in its destructor, when this model may be gone; the
    // QPointer then reads null.
    QPointer<HomeViewModel> vm = page->vm();
    dictionary.setProfessionVocabularyText = [vm](const QString &text, std::function<void(bool)> saved) {
        if (vm)
            vm->setProfessionVocabularyText(text, std::move(saved));
        else if (saved)
            saved(false); // the window's settings model is gone: nothing was stored
    };
    return new CustomVocabularyCardViewModel(dictionary);
}

QObject *makeSnippetsView(const HomeServices &services, SettingsTab *)
{
    return new SnippetsViewModel(dictionaryServices(services));
}

QObject *makeGlossaryCard(const HomeServices &services, SettingsTab *)
{
    return new GlossaryCardViewModel(dictionaryServices(services));
}

} // namespace DictionaryCards
