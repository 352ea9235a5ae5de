#pragma once

#include "HomeServices.h"
#include "SettingsSection.h"

#include <QList>
#include <QString>

#include <functional>

class QObject;
class SettingsTab;

// The cards of each settings section, top to bottom: the one table that places a card.
//
// A card is one QML file under ui/ (`qmlFile`, relative to ui/ as for UiEngine::qmlUrl),
// whose root item declares exactly these two required properties:
//
//   required property SettingsTab page   // page.vm (HomeViewModel), page.presentToast(text),
//                                        // page.isSignedIn, page.refreshSignedIn()
//   required property QtObject card      // its own view model (below), or null
//
// The page lays the cards out in one column, 14 apart, each as wide as the column and as high
// as its implicitHeight. A card draws its own frame (CardModifier) where it has one.
//
// A card that needs engine objects (the keyring, the recorder, the backend) gets a view model
// of its own from `makeModel`, called with the window's services and the page each time its
// section is shown; the page owns the object and deletes it when the section goes. The QML
// may type the property as that class (`required property HotkeyCardModel card`).
//
// `shown`, when set, decides each time the section is built whether the card is there (the
// glossary card only for a lawyer).
//
// Controls come from `import QtQuick.Controls.Basic` (the window's fixed light look; the
// window sets the palette to the kit's colours), building blocks from `import Orvella.Ui`
// (CardModifier, SectionHeader, SettingRow, SegmentedTabs, HomeColors).
//
// Adding a card: its QML file (and view model files) plus one line in the table in
// SettingsCards.cpp.
struct SettingsCard
{
    using Factory = std::function<QObject *(const HomeServices &services, SettingsTab *page)>;

    SettingsSection section = SettingsSection::General;
    QString qmlFile;
    Factory makeModel = {};
    std::function<bool(const HomeServices &services)> shown = {};
};

const QList<SettingsCard> &settingsCards();
