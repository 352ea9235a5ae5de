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

// The General section has one model for its three cards: its first card makes it, the others
// take the one made last for the same page (a section's cards are built in table order, in one
// go; the page lets go of a model shared by several cards once).
QObject *makeGeneralSettingsViewModel(const HomeServices &services, SettingsTab *page);
QObject *sameGeneralSettingsViewModel(const HomeServices &services, SettingsTab *page);
QObject *makeWritingSettingsViewModel(const HomeServices &services, SettingsTab *page);
QObject *makeVoiceSettingsViewModel(const HomeServices &services, SettingsTab *page);
QObject *makeAccountSettingsViewModel(const HomeServices &services, SettingsTab *page);
