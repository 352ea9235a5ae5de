#include "HomeViewModel.h"

using namespace Qt::StringLiterals;

QStringList HomeViewModel::tabNames()
{
    return {u"Dashboard"_s, u"History"_s, u"Meeting"_s, u"Dictionary"_s, u"Settings"_s};
}

void HomeViewModel::setCurrentTab(int index)
{
    if (index < 0 || index >= tabNames().size() || index == int(currentTab_))
        return;
    currentTab_ = Tab(index);
    emit currentTabChanged();
}
