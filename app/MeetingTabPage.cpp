/*
 * Builds the Meetings page's descriptor around a factory that, on each call, takes a new engine,
 * wires start and stop to the window, and hands back a tab owning that engine.
 */
#include "MeetingTabPage.h"

#include "HomeWindowViewModel.h"
#include "MeetingEngine.h"
#include "MeetingTabViewModel.h"

#include <QPointer>

using namespace Qt::StringLiterals;

HomePage meetingTabPage(std::function<MeetingEngine *()> makeEngine, MeetingTabServices services)
{
    auto make = [makeEngine = std::move(makeEngine),
                 services = std::move(services)](const HomeServices &, HomeWindowViewModel *window) -> QObject * {
        MeetingEngine *engine = makeEngine ? makeEngine() : nullptr;
        if (!engine)
            return nullptr;

        // A copy, since the factory runs again on the next visit and needs `services` intact.
        MeetingTabServices tabServices = services;
        tabServices.engine = engine;
        // Guarded pointers: once the window is gone, a start returns false and a stop does
        // nothing.
        QPointer<HomeWindowViewModel> home(window);
        QPointer<MeetingEngine> meetings(engine);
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
        // Children are deleted in ~QObject, so the engine outlives the tab's own destructor body.
        engine->setParent(tab);
        return tab;
    };
    return {HomeTab::Meeting, u"meetings/MeetingTab.qml"_s, std::move(make), PageLifetime::PerVisit};
}
