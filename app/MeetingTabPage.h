#pragma once

#include "HomePages.h"
#include "MeetingTabServices.h"

#include <functional>

class MeetingEngine;

// The main window's Meetings page (HomeServices::meetingPage): meetings/MeetingTab.qml over a
// MeetingTabViewModel on an engine from `makeEngine`, made each time the tab is selected and
// deleted with its engine when another tab is (so the tab's view state starts afresh on every
// visit). Without an engine (an empty `makeEngine`, or one that gives none) the page is null.
// `services` are the tab's outside things; its engine, start and stop are filled here: the
// start reports whether a recording runs afterwards (the window's start callback returns
// nothing, and the delegate refuses a start while a dictation runs).
HomePage meetingTabPage(std::function<MeetingEngine *()> makeEngine, MeetingTabServices services);
