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

QObject *makeGeneralSettingsModel(const HomeServices &services, SettingsTab *page);
QObject *makeWritingSettingsModel(const HomeServices &services, SettingsTab *page);
QObject *makeVoiceSettingsModel(const HomeServices &services, SettingsTab *page);
QObject *makeAccountSettingsModel(const HomeServices &services, SettingsTab *page);
