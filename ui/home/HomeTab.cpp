/*
 * Holds the tab order and the label of each tab; the lookup from text walks that list through the
 * label switch, so both directions use the same labels.
 */
#include "HomeTab.h"

using namespace Qt::StringLiterals;

const QList<HomeTab> &allHomeTabs()
{
    static const QList<HomeTab> tabs{HomeTab::Dashboard, HomeTab::History, HomeTab::Meeting, HomeTab::Dictionary,
                                     HomeTab::Settings};
    return tabs;
}

QString rawValue(HomeTab tab)
{
    switch (tab) {
    case HomeTab::Dashboard:
        return u"Home"_s;
    case HomeTab::History:
        return u"History"_s;
    case HomeTab::Meeting:
        return u"Meetings"_s;
    case HomeTab::Dictionary:
        return u"Dictionary"_s;
    case HomeTab::Settings:
        return u"Settings"_s;
    }
    // Reached only by a value outside the enum's cases.
    return {};
}

std::optional<HomeTab> homeTabFromRawValue(const QString &raw)
{
    for (HomeTab tab : allHomeTabs()) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}
