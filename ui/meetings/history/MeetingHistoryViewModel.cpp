#include "MeetingHistoryViewModel.h"

#include "MeetingEngine.h"
#include "MeetingLibrary.h"
#include "MeetingTabViewModel.h"
#include "MeetingTexts.h"
#include "Tasks.h"

using namespace Qt::StringLiterals;

// What a search reads of the saved meetings: each a PastMeeting without its transcript lines
// (the strings are shared with the engine's list, so taking it copies no text).
struct MeetingHistoryViewModel::Snapshot
{
    std::vector<PastMeeting> meetings;
};

namespace {

std::vector<PastMeetingListModel::Row> rowsFor(const std::vector<PastMeeting> &meetings, const QString &query)
{
    std::vector<PastMeetingListModel::Row> rows;
    const std::vector<PastMeeting> found = MeetingLibrary::filteredPastMeetings(meetings, query);
    rows.reserve(found.size());
    for (const PastMeeting &meeting : found) {
        rows.push_back({meeting.id, meeting.displayTitle(), MeetingTexts::metaLine(meeting, true),
                        MeetingTexts::tileSymbol(meeting),
                        MeetingLibrary::searchSnippet(meeting, query).value_or(QString())});
    }
    return rows;
}

} // namespace

MeetingHistoryViewModel::MeetingHistoryViewModel(const MeetingTabServices &services, MeetingTabViewModel &tab,
                                                 QObject *parent)
    : QObject(parent), services_(services), tab_(tab), results_(new PastMeetingListModel(true, this))
{
    connect(services_.engine, &MeetingEngine::pastMeetingsChanged, this, [this] {
        takeSnapshot();
        emit countChanged();
        search();
    });
    takeSnapshot();
    search();
}

MeetingHistoryViewModel::~MeetingHistoryViewModel() = default;

void MeetingHistoryViewModel::takeSnapshot()
{
    auto snapshot = std::make_shared<Snapshot>();
    const auto &meetings = services_.engine->pastMeetings();
    snapshot->meetings.reserve(meetings.size());
    for (const PastMeeting &meeting : meetings) {
        PastMeeting light;
        light.id = meeting.id;
        light.date = meeting.date;
        light.displayDate = meeting.displayDate;
        light.subject = meeting.subject;
        light.duration = meeting.duration;
        light.speakerCount = meeting.speakerCount;
        light.content = meeting.content;
        light.userNotes = meeting.userNotes;
        if (meeting.enhancedNotes)
            light.enhancedNotes = EnhancedMeetingNotes{.title = meeting.enhancedNotes->title,
                                                       .summary = meeting.enhancedNotes->summary};
        light.mode = meeting.mode;
        snapshot->meetings.push_back(std::move(light));
    }
    snapshot_ = std::move(snapshot);
}

void MeetingHistoryViewModel::setSearchQuery(const QString &query)
{
    if (query == query_)
        return;
    query_ = query;
    emit searchQueryChanged();
    search();
}

void MeetingHistoryViewModel::search()
{
    const quint64 generation = ++generation_;
    const QString query = query_.trimmed();
    if (query.isEmpty()) {
        apply(rowsFor(snapshot_->meetings, QString()));
        return;
    }
    if (!searching_) {
        searching_ = true;
        emit searchingChanged();
    }
    runTask([snapshot = snapshot_, query] { return rowsFor(snapshot->meetings, query); }, this,
            [this, generation](std::vector<PastMeetingListModel::Row> rows) {
                if (generation != generation_)
                    return; // a newer query is on its way
                apply(std::move(rows));
            });
}

void MeetingHistoryViewModel::apply(std::vector<PastMeetingListModel::Row> rows)
{
    results_->setRows(std::move(rows));
    if (searching_) {
        searching_ = false;
        emit searchingChanged();
    }
    const QString next = state();
    if (next != state_) {
        state_ = next;
        emit stateChanged();
    }
    emit resultsApplied();
}

QString MeetingHistoryViewModel::countText() const
{
    return QString::number(services_.engine->pastMeetings().size()) + u" saved \u00B7 stays on this computer"_s;
}

QString MeetingHistoryViewModel::state() const
{
    if (services_.engine->pastMeetings().empty())
        return u"empty"_s;
    return results_->count() == 0 ? u"noMatch"_s : u"list"_s;
}

void MeetingHistoryViewModel::openMeeting(const QString &id) { tab_.openMeeting(id); }

void MeetingHistoryViewModel::back() { tab_.setShowMeetingHistory(false); }

QObject *makeMeetingHistoryViewModel(const MeetingTabServices &services, MeetingTabViewModel &tab)
{
    return new MeetingHistoryViewModel(services, tab);
}
