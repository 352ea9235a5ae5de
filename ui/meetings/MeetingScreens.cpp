#include "MeetingScreens.h"

#include "MeetingLiveViewModel.h"
#include "MeetingReviewViewModel.h"
#include "MeetingHistoryViewModel.h"
#include "PastMeetingDetailViewModel.h"

#include <array>

using namespace Qt::StringLiterals;

namespace MeetingScreens {

std::span<const Piece> pieces()
{
    static const std::array<Piece, 5> table = {{
        {Screen::Live, u"meetings/live/LiveScreen.qml"_s, &MeetingLiveViewModel::make},
        {Screen::Review, u"meetings/review/ReviewScreen.qml"_s, &MeetingReviewViewModel::make},
        {Screen::Detail, u"meetings/detail/DetailScreen.qml"_s, makePastMeetingDetailViewModel},
        {Screen::History, u"meetings/history/HistoryScreen.qml"_s, makeMeetingHistoryViewModel},
        {Screen::Idle, u"meetings/IdleScreen.qml"_s, {}},
    }};
    return table;
}

const Piece &piece(Screen screen)
{
    for (const Piece &entry : pieces()) {
        if (entry.screen == screen)
            return entry;
    }
    return pieces().back(); // None: the idle screen
}

} // namespace MeetingScreens
