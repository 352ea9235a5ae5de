#pragma once

class HomeWindowModel;
class QObject;
struct HomeServices;

// The main window's Meetings page (HomePages.cpp): a MeetingTabViewModel over the engine the
// window's services make (HomeServices::makeMeetingEngine; none without one), made each time
// the tab is selected and deleted with its engine when another tab is (so the tab's view state
// starts afresh on every visit).
// Its start reports whether a recording runs afterwards: the window's start callback returns
// nothing, and the delegate refuses a start while a dictation runs.
QObject *makeMeetingTabPage(const HomeServices &services, HomeWindowModel *window);
