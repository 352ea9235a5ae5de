/*
 * Keeps the selected tab and signals real changes only.
 */
#include "TabNavigation.h"

#include "MadeForMain.h"

TabNavigation &TabNavigation::shared()
{
    static TabNavigation *instance = madeForMain(new TabNavigation);
    return *instance;
}

void TabNavigation::setSelectedTab(HomeTab tab)
{
    if (tab == selectedTab_)
        return;
    // Stored before the signal, because listeners read selectedTab() back.
    selectedTab_ = tab;
    emit selectedTabChanged();
}
