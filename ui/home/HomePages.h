#pragma once

#include "HomeServices.h"
#include "HomeTab.h"

#include <QList>
#include <QString>

#include <functional>

class HomeWindowModel;
class QObject;

// The page of each tab of the main window: the one table that places a page.
//
// A page is one QML file under ui/ (`qmlFile`, relative to ui/ as for UiEngine::qmlUrl) whose
// root item declares exactly these two required properties:
//
//   required property HomeWindowModel home  // home.settings (HomeViewModel, the window's one
//                                           // settings model), home.nav (TabNavigation),
//                                           // home.startMeeting(), home.stopMeeting()
//   required property QtObject page         // its own view model (below), or null
//
// The page fills the page area (670 x 600, right of the sidebar) and brings its own
// background and padding. Only the selected tab's page exists: selecting another tab destroys
// the page item and then its view model, so search text, scroll position and chosen section
// start afresh on each visit; `home` and its settings model outlive the switch. Before a page
// is built the settings model reads Config again.
//
// A page's view model comes from `makeModel`, called with the window's services and the
// window's model each time the tab is selected; the window owns the object and deletes it
// when the tab changes. The QML may type the property as that class
// (`required property DashboardViewModel page`).
//
// Controls come from `import QtQuick.Controls.Basic` (the window's fixed light look; the
// window sets the palette to the kit's colours), building blocks from `import Orvella.Ui`
// (CardModifier, SectionHeader, SettingRow, SegmentedTabs, HomeColors).
//
// Adding or re-pointing a page: its files plus its one line in the table in HomePages.cpp.
struct HomePage
{
    using Factory = std::function<QObject *(const HomeServices &services, HomeWindowModel *window)>;

    HomeTab tab = HomeTab::Dashboard;
    QString qmlFile;
    Factory makeModel = {};
};

const QList<HomePage> &homePages();
