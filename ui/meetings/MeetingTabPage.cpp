/*
 * Assembles the meetings tab: it creates an engine, wires start and stop to the home window, and
 * hands ownership of the engine to the tab.
 */
#include "MeetingTabPage.h"

#include "HomeServices.h"
#include "HomeWindowModel.h"
#include "MeetingEngine.h"
#include "MeetingTabViewModel.h"

#include <QPointer>

QObject *makeMeetingTabPage(const HomeServices &services, HomeWindowModel *window)
{
    MeetingEngine *engine = services.makeMeetingEngine ? services.makeMeetingEngine() : nullptr;
    if (!engine)
        return nullptr;

    MeetingTabServices tabServices = services.meetingTab;
    tabServices.engine = engine;
    QPointer<HomeWindowModel> home(window);
    QPointer<MeetingEngine> meetings(engine);
    // QPointer turns null when its object is destroyed, so a late call returns false. Otherwise
    // the result is whether the engine is active after the start request.
    tabServices.startMeeting = [home, meetings] {
        if (!home || !meetings)
            return false;
        home->startMeeting();
        return meetings->isActive();
    };
    tabServices.stopMeeting = [home] {
        if (home)
            home->stopMeeting();
    };
    auto *tab = new MeetingTabViewModel(std::move(tabServices));
    engine->setParent(tab);
    return tab;
}
