#include "TabNavigation.h"

TabNavigation &TabNavigation::shared()
{
    static TabNavigation *instance = new TabNavigation;
    return *instance;
}

void TabNavigation::setSelectedTab(HomeTab tab)
{
    if (tab == selectedTab_)
        return;
    selectedTab_ = tab;
    emit selectedTabChanged();
}
