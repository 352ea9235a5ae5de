#pragma once

#include "MeetingTabServices.h"

#include <QObject>
#include <QString>

#include <functional>
#include <span>

class MeetingTabViewModel;

// The five screens of the meetings tab and where each one's QML and view model come from.
//
// How a screen is hosted: MeetingTab.qml loads the chosen screen's file (relative to ui/,
// found through UiEngine::qmlUrl) whenever the screen changes, with two required properties:
//   required property MeetingTabViewModel tab   // navigation, the pill, the shared state
//   required property <PageType> page           // the screen's own view model, or QtObject
// The page is made once per tab, on first need, by the screen's factory below from the
// tab's services (MeetingTabServices: the engine, start and stop, clock, ...) and the tab
// itself (to navigate: tab.setShowMeetingHistory(), tab.returnToHistory(), ...). Its parent
// is the tab. A screen without a factory gets a null page.
//
// Adding a screen's view model = its own files (say ui/meetings/live/LiveViewModel.h with a
// `QObject *makeLiveViewModel(const MeetingTabServices &, MeetingTabViewModel &)`) and its
// factory in the one line of the table in MeetingScreens.cpp. The QML files are picked up by
// the build from ui/meetings/ and its folders (ui/CMakeLists.txt).
namespace MeetingScreens {

// In the order the tab tests them: live and review follow the engine, the others the tab's
// navigation. The zero value is not a screen.
enum class Screen { None, Live, Review, Detail, History, Idle };

struct Piece
{
    Screen screen = Screen::None;
    QString qmlFile; // relative to ui/
    std::function<QObject *(const MeetingTabServices &, MeetingTabViewModel &)> makeModel; // may be empty
};

std::span<const Piece> pieces();
const Piece &piece(Screen screen);

} // namespace MeetingScreens
