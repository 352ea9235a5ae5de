#pragma once

class HomeWindowModel;
class QObject;
struct HomeServices;

// The main window's Meetings page (HomePages.cpp): a MeetingTabViewModel over the program's
// meeting controller, calendar watcher and call detector, made each time the tab is selected
// and deleted when another tab is (so the tab's view state starts afresh on every visit).
// Its start reports whether a recording runs afterwards: the window's start callback returns
// nothing, and the delegate refuses a start while a dictation runs.
QObject *makeMeetingTabPage(const HomeServices &services, HomeWindowModel *window);
