/*
 * Keeps the list of saved meetings in step with the engine and with the typed query. A change of
 * the engine's list goes through listChanged(), which takes a snapshot, and then search(); a new
 * query goes to search() alone. The search and the making of rows run in tasks on that snapshot,
 * and their continuations hand the rows to apply(), which updates the model and the screen's
 * state. A generation number lets only the newest search reach apply().
 */
#include "MeetingHistoryViewModel.h"

#include "MeetingEngine.h"
#include "MeetingTabViewModel.h"
#include "MeetingTexts.h"
#include "Tasks.h"

using namespace Qt::StringLiterals;

// What a search found: its trimmed query, the meetings in list order and their rows.
struct MeetingHistoryViewModel::Found
{
    QString query;
    QStringList ids;
    std::vector<PastMeetingListModel::Row> rows;
};

namespace {

// Runs inside the tasks, so it works from its arguments alone and reads no member of the view
// model.
PastMeetingListModel::Row rowOf(const PastMeeting &meeting, const QString &snippet)
{
    return {meeting.id, meeting.displayTitle(), MeetingTexts::metaLine(meeting, true),
            MeetingTexts::tileSymbol(meeting), snippet};
}

} // namespace

MeetingHistoryViewModel::MeetingHistoryViewModel(const MeetingTabServices &services, MeetingTabViewModel &tab,
                                                 QObject *parent)
    : QObject(parent), services_(services), tab_(tab), results_(new PastMeetingListModel(true, this)),
      query_(services.engine->searchQuery())
{
    connect(services_.engine, &MeetingEngine::pastMeetingsChanged, this, [this] {
        listChanged();
        emit countChanged();
        search();
    });
    // The signal tells only of later changes, so the first list is taken here, before search(),
    // which hands listed_ and searchFiles_ to its task.
    listChanged();
    search();
}

MeetingHistoryViewModel::~MeetingHistoryViewModel() = default;

void MeetingHistoryViewModel::listChanged()
{
    const std::vector<PastMeeting> &meetings = services_.engine->pastMeetings();
    // A copy shared as const: a running task keeps its own snapshot alive and unchanged while the
    // engine's list changes or a newer snapshot replaces this one.
    listed_ = std::make_shared<const std::vector<PastMeeting>>(meetings);
    listedIds_.clear();
    listedIds_.reserve(qsizetype(meetings.size()));
    for (const PastMeeting &meeting : meetings)
        listedIds_ << meeting.id;
    searchFiles_ = services_.engine->pastMeetingSearch();
    // The ids last shown may lack a meeting that has just come in, so the next search must not
    // narrow from them but go through the whole list.
    shownQuery_.clear();
    shownIds_.clear();
    // The search reads the files new or changed since the last one now, so that the first
    // keystroke finds them ready.
    runTask([searchFiles = searchFiles_, ids = listedIds_] { (void)searchFiles(ids, QString()); }, this, [] {});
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
    // Signalled once for a run of overlapping searches: a superseded one returns before apply(),
    // so the flag stays up until the newest result is in.
    if (!searching_) {
        searching_ = true;
        emit searchingChanged();
    }
    if (query.isEmpty()) {
        // Every meeting, its rows made on the pool: thousands of them take a while.
        runTask(
            [listed = listed_] {
                std::vector<PastMeetingListModel::Row> rows;
                rows.reserve(listed->size());
                for (const PastMeeting &meeting : *listed)
                    rows.push_back(rowOf(meeting, QString()));
                return rows;
            },
            this,
            [this, generation](std::vector<PastMeetingListModel::Row> rows) {
                if (generation != generation_)
                    return;
                shownQuery_.clear();
                shownIds_.clear();
                apply(std::move(rows));
            });
        return;
    }
    // Whatever holds the longer query holds the shorter one: typing on narrows the last rows.
    const bool narrowing = !shownQuery_.isEmpty() && query.contains(shownQuery_, Qt::CaseInsensitive);
    // With "bud" shown, typing "budget" searches only the ids found for "bud"; going back to "bu"
    // does not contain "bud" and searches listedIds_ again.
    runTask(
        [searchFiles = searchFiles_, listed = listed_, ids = narrowing ? shownIds_ : listedIds_, query] {
            Found found{query, {}, {}};
            const std::vector<MeetingLibrary::PastMeetingSearchHit> hits = searchFiles(ids, query);
            // The pointers lead into the snapshot, which the captured `listed` keeps alive for the
            // whole task.
            QHash<QString, const PastMeeting *> byId;
            byId.reserve(qsizetype(listed->size()));
            for (const PastMeeting &meeting : *listed)
                byId.insert(meeting.id, &meeting);
            found.rows.reserve(hits.size());
            for (const MeetingLibrary::PastMeetingSearchHit &hit : hits) {
                // A hit whose id is not in the snapshot is dropped from both ids and rows, so the
                // two stay in step.
                if (const PastMeeting *meeting = byId.value(hit.id)) {
                    found.ids << hit.id;
                    found.rows.push_back(rowOf(*meeting, hit.snippet));
                }
            }
            return found;
        },
        this,
        [this, generation](Found found) {
            if (generation != generation_)
                return; // a newer query or list is on its way
            shownQuery_ = std::move(found.query);
            shownIds_ = std::move(found.ids);
            apply(std::move(found.rows));
        });
}

void MeetingHistoryViewModel::apply(std::vector<PastMeetingListModel::Row> rows)
{
    // Set before state() is asked below: with meetings saved and no rows, state() gives "list"
    // until this is true and "noMatch" from then on.
    rowsApplied_ = true;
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
    // Until the first rows come, the list (empty for that moment) rather than "No matches".
    return results_->count() == 0 && rowsApplied_ ? u"noMatch"_s : u"list"_s;
}

void MeetingHistoryViewModel::openMeeting(const QString &id) { tab_.openMeeting(id); }

void MeetingHistoryViewModel::back() { tab_.setShowMeetingHistory(false); }

QObject *makeMeetingHistoryViewModel(const MeetingTabServices &services, MeetingTabViewModel &tab)
{
    return new MeetingHistoryViewModel(services, tab);
}
