#pragma once

#include "HomeServices.h"
#include "SettingsCardPorts.h"

class HomeViewModel;
class QObject;
class SettingsTab;

// The view models of the General, Writing, Voice and Account cards, made from the window's
// services and the settings page (the card table's factories, SettingsCards.cpp). The ports
// reach the window's one settings model (page->vm()) and the page's toast.
SettingsCardPorts settingsCardPorts(const HomeServices &services, SettingsTab *page);

// The General section's one model, shared by its three cards (their entries name one
// `sharedModel`, and the page's PageKeeper gives the first card's model to the others).
QObject *makeGeneralSettingsViewModel(const HomeServices &services, SettingsTab *page);
QObject *makeWritingSettingsViewModel(const HomeServices &services, SettingsTab *page);
QObject *makeVoiceSettingsViewModel(const HomeServices &services, SettingsTab *page);
QObject *makeAccountSettingsViewModel(const HomeServices &services, SettingsTab *page);
