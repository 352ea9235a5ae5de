#include "MeetingHistoryViewModel.h"

#include "MeetingEngine.h"
#include "MeetingLibrary.h"
#include "MeetingTabViewModel.h"
#include "MeetingTexts.h"
#include "Tasks.h"

using namespace Qt::StringLiterals;

// What a search reads of the saved meetings: each as its file was when the list last changed,
// without its transcript lines (the text holds them), read in a task.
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
    : QObject(parent), services_(services), tab_(tab), results_(new PastMeetingListModel(true, this)),
      query_(services.engine->searchQuery())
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
    // The list is shown at once from what it holds; a search waits for the texts.
    listed_ = services_.engine->pastMeetings();
    snapshot_.reset();
    const quint64 taken = ++snapshotGeneration_;
    QStringList ids;
    ids.reserve(qsizetype(listed_.size()));
    for (const PastMeeting &meeting : listed_)
        ids << meeting.id;
    runTask(
        [read = services_.engine->pastMeetingReader(), ids] {
            auto snapshot = std::make_shared<Snapshot>();
            snapshot->meetings = read(ids, false);
            for (PastMeeting &meeting : snapshot->meetings)
                meeting.segments.clear();
            return std::shared_ptr<const Snapshot>(std::move(snapshot));
        },
        this,
        [this, taken](std::shared_ptr<const Snapshot> snapshot) {
            if (taken != snapshotGeneration_)
                return; // the list changed again meanwhile
            snapshot_ = std::move(snapshot);
            if (!query_.trimmed().isEmpty())
                search();
        });
}

void MeetingHistoryViewModel::setSearchQuery(const QString &query)
{
    if (query == query_)
        return;
    query_ = query;
    services_.engine->setSearchQuery(query);
    emit searchQueryChanged();
    search();
}

void MeetingHistoryViewModel::search()
{
    const quint64 generation = ++generation_;
    const QString query = query_.trimmed();
    if (query.isEmpty()) {
        apply(rowsFor(listed_, QString()));
        return;
    }
    if (!searching_) {
        searching_ = true;
        emit searchingChanged();
    }
    if (!snapshot_)
        return; // searched when the texts are read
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
