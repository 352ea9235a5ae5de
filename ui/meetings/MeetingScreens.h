#pragma once

#include "MeetingTabServices.h"
#include "PageEntry.h"

#include <QList>

class MeetingTabViewModel;

// The five screens of the meetings tab and where each one's QML and view model come from: the
// one table that places a screen (PageEntry.h says how a screen is hosted).
//
// MeetingTab.qml loads the chosen screen's file whenever the screen changes, with the pair
//   required property MeetingTabViewModel host  // navigation, the pill, the shared state
//   required property <PageType> page           // the screen's own view model, or QtObject
// The tab's PageKeeper keeps a screen's view model as its entry's lifetime says, each screen being
// a visit. Every screen's view model lives once per tab: it is made on first need by the screen's
// factory from the tab's services (MeetingTabServices: the engine, start and stop, clock, ...) and
// the tab itself (to navigate: host.setShowMeetingHistory(), host.returnToHistory(), ...), and its
// parent is the tab. A screen without a factory gets a null page.
//
// Adding a screen: its own files (say ui/meetings/live/LiveViewModel.h with a
// `QObject *makeLiveViewModel(const MeetingTabServices &, MeetingTabViewModel &)`) and one
// line of the table in MeetingScreens.cpp. The QML files are picked up by the build from
// ui/meetings/ and its folders (ui/CMakeLists.txt).
namespace MeetingScreens {

// In the order the tab tests them: live and review follow the engine, the others the tab's
// navigation. The zero value is not a screen.
enum class Screen { None, Live, Review, Detail, History, Idle };

using Entry = PageEntry<Screen, MeetingTabServices, MeetingTabViewModel &>;

const QList<Entry> &entries();
// The entry of `screen`; the idle screen's for None.
const Entry &entry(Screen screen);

} // namespace MeetingScreens
