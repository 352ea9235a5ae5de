// The raw values of the main window's tabs and of the settings page's sections, and the one
// selected tab.
#include "HomeTab.h"
#include "SettingsSection.h"
#include "TabNavigation.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Pins the strings that select a tab or a settings section, and how the selected tab changes and
// signals. Lookups give an optional, so an unknown string yields nullopt instead of a default tab
// or section.
TEST(HomeTabTest, OnlyTheFiveLabelsGiveATab)
{
    struct Case
    {
        QString raw;
        // The key is the label, not the enumerator: "Home" gives Dashboard, while "Dashboard"
        // gives nothing. Case and spaces count too.
        std::optional<HomeTab> tab;
    } const cases[] = {
        {u"Home"_s, HomeTab::Dashboard},   {u"History"_s, HomeTab::History},
        {u"Meetings"_s, HomeTab::Meeting}, {u"Dictionary"_s, HomeTab::Dictionary},
        {u"Settings"_s, HomeTab::Settings}, {u"home"_s, std::nullopt},
        {u"Dashboard"_s, std::nullopt},    {u"Meeting"_s, std::nullopt},
        {u" Home"_s, std::nullopt},        {QString(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(homeTabFromRawValue(c.raw), c.tab) << qPrintable(c.raw);
    // The round trip catches a tab whose label and lookup no longer agree, including one missing
    // from the table above.
    for (HomeTab tab : allHomeTabs())
        EXPECT_EQ(homeTabFromRawValue(rawValue(tab)), tab);
    EXPECT_EQ(allHomeTabs().size(), 5);
}

TEST(HomeTabTest, SectionsByRawValueAndTheTabsNeverOfferDictionary)
{
    EXPECT_EQ(settingsSectionFromRawValue(u"dictionary"_s), SettingsSection::Dictionary);
    EXPECT_EQ(settingsSectionFromRawValue(u"general"_s), SettingsSection::General);
    // Section values are lower-case, unlike the tabs' capitalised labels.
    EXPECT_EQ(settingsSectionFromRawValue(u"General"_s), std::nullopt);
    EXPECT_EQ(settingsSectionFromRawValue(u"settings"_s), std::nullopt);
    EXPECT_EQ(title(SettingsSection::Account), u"Account"_s);
    EXPECT_EQ(allSettingsSections().size(), 5);
    // Dictionary can still be looked up as a section but is left out of the tabbed list, hence
    // four of the five.
    EXPECT_FALSE(tabbedSettingsSections().contains(SettingsSection::Dictionary));
    EXPECT_EQ(tabbedSettingsSections().size(), 4);
}

TEST(TabNavigationTest, StartsOnTheDashboardAndSignalsOnlyAChange)
{
    TabNavigation nav;
    EXPECT_EQ(nav.selectedTab(), HomeTab::Dashboard);
    QSignalSpy changed(&nav, &TabNavigation::selectedTabChanged);
    nav.setSelectedTab(HomeTab::History);
    // Selecting the current tab again must not signal, so the count below stays at 1.
    nav.setSelectedTab(HomeTab::History);
    EXPECT_EQ(nav.selectedTab(), HomeTab::History);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(&TabNavigation::shared(), &TabNavigation::shared());
}
