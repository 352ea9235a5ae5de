#pragma once

#include "PageEntry.h"
#include "SettingsSection.h"

#include <QList>

class SettingsTab;
struct HomeServices;

// The cards of each settings section, top to bottom: the one table that places a card
// (PageEntry.h says how a card is hosted). For a card the pair is
//
//   required property SettingsTab host   // host.vm (HomeViewModel), host.presentToast(text),
//                                        // host.isSignedIn, host.refreshSignedIn()
//   required property QtObject page      // its own view model, or null
//
// The page lays the cards out in one column, 14 apart, each as wide as the column and as high
// as its implicitHeight. A card draws its own frame (CardModifier) where it has one.
//
// A card's view model lives as its entry's lifetime says, kept by the settings page's PageKeeper;
// every card lives per section: it is made each time its section is shown, and it goes when the
// section does. `shown`, when set, decides each time the section is built whether the card is there
// (the glossary card only for a lawyer).
//
// Controls come from `import QtQuick.Controls.Basic` (the window's fixed light look; the
// window sets the palette to the kit's colours), building blocks from `import Orvella.Ui`
// (CardModifier, SectionHeader, SettingRow, SegmentedTabs, HomeColors).
using SettingsCard = PageEntry<SettingsSection, HomeServices, SettingsTab *>;

const QList<SettingsCard> &settingsCards();
