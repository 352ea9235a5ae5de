#include "HomePages.h"

#include "DashboardViewModel.h"
#include "HistoryViewModel.h"
#include "HomeWindowModel.h"
#include "MeetingTabPage.h"
#include "SettingsTab.h"

using namespace Qt::StringLiterals;

const QList<HomePage> &homePages()
{
    static const QList<HomePage> pages{
        {HomeTab::Dashboard, u"home/dashboard/DashboardPage.qml"_s, DashboardViewModel::forWindow},
        {HomeTab::History, u"home/history/HistoryPage.qml"_s, HistoryViewModel::forWindow},
        {HomeTab::Meeting, u"meetings/MeetingTab.qml"_s, makeMeetingTabPage},
        {HomeTab::Dictionary, u"home/settings/SettingsPage.qml"_s,
         [](const HomeServices &services, HomeWindowModel *window) -> QObject * {
             return new SettingsTab(services, window->settings(), SettingsSection::Dictionary);
         }},
        {HomeTab::Settings, u"home/settings/SettingsPage.qml"_s,
         [](const HomeServices &services, HomeWindowModel *window) -> QObject * {
             return new SettingsTab(services, window->settings(), std::nullopt);
         }},
    };
    return pages;
}
