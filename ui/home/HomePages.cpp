/*
 * Builds the main window's page table: a fixed list made once, copied on each call, with the
 * meetings page added when the services bring one.
 */
#include "HomePages.h"

#include "DashboardViewModel.h"
#include "HistoryViewModel.h"
#include "HomeServices.h"
#include "HomeWindowViewModel.h"
#include "SettingsTab.h"

using namespace Qt::StringLiterals;

QList<HomePage> homePages(const HomeServices &services)
{
    using enum PageLifetime;
    static const QList<HomePage> pages{
        {HomeTab::Dashboard, u"home/dashboard/DashboardPage.qml"_s, DashboardViewModel::forWindow, PerVisit},
        {HomeTab::History, u"home/history/HistoryPage.qml"_s, HistoryViewModel::forWindow, PerVisit},
        {HomeTab::Dictionary, u"home/settings/SettingsPage.qml"_s,
         [](const HomeServices &services, HomeWindowViewModel *window) -> QObject * {
             // `services` is the factory's own parameter, passed when the model is made: the
             // static table captures nothing from the call that first built it.
             return new SettingsTab(services, window->settings(), SettingsSection::Dictionary);
         },
         PerVisit},
        {HomeTab::Settings, u"home/settings/SettingsPage.qml"_s,
         [](const HomeServices &services, HomeWindowViewModel *window) -> QObject * {
             return new SettingsTab(services, window->settings(), std::nullopt);
         },
         PerVisit},
    };
    QList<HomePage> all = pages;
    if (!services.meetingPage.qmlFile.isEmpty()) {
        HomePage meetings = services.meetingPage;
        // The key is set here, so a lookup by tab finds the page whatever key it came with.
        meetings.key = HomeTab::Meeting;
        // Index 2 puts it between History and Dictionary, so it depends on the order above.
        all.insert(2, meetings);
    }
    return all;
}
