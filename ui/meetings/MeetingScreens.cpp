/*
 * Holds the table that pairs each meetings screen with its QML file and view model factory, and
 * looks entries up in it. The table is built on the first call and shared afterwards, so
 * references to its entries stay valid.
 */
#include "MeetingScreens.h"

#include "MeetingLiveViewModel.h"
#include "MeetingReviewViewModel.h"
#include "MeetingHistoryViewModel.h"
#include "PastMeetingDetailViewModel.h"

using namespace Qt::StringLiterals;

namespace MeetingScreens {

const QList<Entry> &entries()
{
    using enum PageLifetime;
    // Idle must stay last, because entry() falls back to the final row.
    static const QList<Entry> table{
        {Screen::Live, u"meetings/live/LiveScreen.qml"_s, &MeetingLiveViewModel::make, Once},
        {Screen::Review, u"meetings/review/ReviewScreen.qml"_s, &MeetingReviewViewModel::make, Once},
        {Screen::Detail, u"meetings/detail/DetailScreen.qml"_s, makePastMeetingDetailViewModel, Once},
        {Screen::History, u"meetings/history/HistoryScreen.qml"_s, makeMeetingHistoryViewModel, Once},
        {Screen::Idle, u"meetings/IdleScreen.qml"_s, {}, Once},
    };
    return table;
}

const Entry &entry(Screen screen)
{
    const Entry *found = findPage(entries(), screen);
    return found ? *found : entries().back(); // None: the idle screen
}

} // namespace MeetingScreens
