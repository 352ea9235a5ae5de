#include "MeetingTabPage.h"

#include "CalendarMeetingWatcher.h"
#include "CallDetector.h"
#include "Config.h"
#include "ControllerMeetingEngine.h"
#include "HomeServices.h"
#include "HomeWindowModel.h"
#include "MeetingModeController.h"
#include "MeetingTabViewModel.h"

#include <QPointer>

using namespace Qt::StringLiterals;

QObject *makeMeetingTabPage(const HomeServices &services, HomeWindowModel *window)
{
    MeetingModeController &controller = services.meetings ? services.meetings() : MeetingModeController::shared();
    Config *config = services.config ? services.config : &Config::shared();

    ControllerMeetingEngine::Parts parts;
    parts.controller = &controller;
    parts.calendarDetection = [config] { return config->calendarMeetingDetection(); };
    parts.enableCalendarDetection = [config] {
        config->setCalendarMeetingDetection(true);
        config->saveInBackground();
    };
    parts.emailRecipients = [config] { return config->meetingEmailRecipients(); };
    parts.setEmailRecipients = [config](const QStringList &recipients) {
        config->setMeetingEmailRecipients(recipients);
        config->saveInBackground();
    };
    auto *engine = new ControllerMeetingEngine(std::move(parts));

    MeetingTabServices tabServices;
    tabServices.engine = engine;
    QPointer<HomeWindowModel> home(window);
    QPointer<MeetingModeController> meetings(&controller);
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
    if (services.keychainLoad) {
        const auto load = services.keychainLoad;
        tabServices.accountEmail = [load] { return load(u"google_user_email"_s); };
    }
    auto *tab = new MeetingTabViewModel(std::move(tabServices));
    engine->setParent(tab);
    return tab;
}
