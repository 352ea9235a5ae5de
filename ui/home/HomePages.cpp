#include "HomePages.h"

#include "HomeWindowModel.h"
#include "SettingsTab.h"

using namespace Qt::StringLiterals;

const QList<HomePage> &homePages()
{
    static const QList<HomePage> pages{
        {HomeTab::Dashboard, u"home/dashboard/DashboardPage.qml"_s},
        {HomeTab::History, u"home/history/HistoryPage.qml"_s},
        {HomeTab::Meeting, u"home/MeetingsPlaceholder.qml"_s},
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
