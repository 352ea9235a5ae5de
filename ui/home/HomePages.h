#pragma once

#include "HomeTab.h"
#include "PageEntry.h"

#include <QList>

class HomeWindowViewModel;
struct HomeServices;

// The page of each tab of the main window: the one table that places a page (PageEntry.h says
// how a page is hosted). For a page the pair is
//
//   required property HomeWindowViewModel host  // host.settings (HomeViewModel, the window's one
//                                           // settings model), host.nav (TabNavigation),
//                                           // host.startMeeting(), host.stopMeeting()
//   required property QtObject page         // its own view model, or null
//
// The page fills the page area (670 x 600, right of the sidebar) and brings its own background and
// padding. The window's PageKeeper keeps a page's view model as its entry's lifetime says, each tab
// being a section. Every page lives per visit: only the selected tab's page exists; selecting
// another tab destroys the page item and then its view model, so search text, scroll position and
// chosen section start afresh on each visit; `host` and its settings model outlive the switch.
// Before a page is built the settings model reads Config again.
//
// Controls come from `import QtQuick.Controls.Basic` (the window's fixed light look; the
// window sets the palette to the kit's colours), building blocks from `import Orvella.Ui`
// (CardModifier, SectionHeader, SettingRow, SegmentedTabs, HomeColors).
using HomePage = PageEntry<HomeTab, HomeServices, HomeWindowViewModel *>;

// The window's pages: the table in HomePages.cpp, with the meetings tab's page that app/
// composes (HomeServices::meetingPage) in its place when it is set.
QList<HomePage> homePages(const HomeServices &services);
