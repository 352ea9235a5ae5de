#pragma once

#include "HomeServices.h"

class QObject;
class SettingsTab;

// The view models of the Dictionary section's cards, made by the settings page's card table
// (SettingsCards.cpp) each time the section is shown.
namespace DictionaryCards {

QObject *makeVocabularyCard(const HomeServices &services, SettingsTab *page);
QObject *makeSnippetsView(const HomeServices &services, SettingsTab *page);
QObject *makeGlossaryCard(const HomeServices &services, SettingsTab *page);

} // namespace DictionaryCards
