#pragma once

#include "MeetingEngine.h"
#include "MeetingTabServices.h"
#include "PastMeetingListModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class MeetingTabViewModel;

// The history screen: every saved meeting, newest first, narrowed by the search field. The
// search text is the engine's (the controller's searchQuery): leaving for a meeting's detail,
// another main-window tab or another screen and coming back keeps the query.
//
// A query is searched on the task pool through the engine's search (the real one reads the
// meeting files only when they changed since the last search, and is asked to read them when
// the screen opens and whenever the list changes); a query that extends the one
// whose rows are shown searches only the meetings those rows hold. The rows come back to the
// main thread, where a result older than the newest query is dropped. An empty or blank query
// lists everything, without snippets; the rows of thousands of meetings are made on the pool
// too.
//
// Main thread only; made by the tab's screen table (MeetingScreens.cpp).
class MeetingHistoryViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the meetings tab")
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool showClear READ showClear NOTIFY searchQueryChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)
    Q_PROPERTY(PastMeetingListModel *results READ results CONSTANT)
    // "list", "empty" (no saved meetings) or "noMatch".
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)

public:
    MeetingHistoryViewModel(const MeetingTabServices &services, MeetingTabViewModel &tab, QObject *parent = nullptr);
    ~MeetingHistoryViewModel() override;

    QString searchQuery() const { return query_; }
    void setSearchQuery(const QString &query);
    Q_INVOKABLE void clearSearch() { setSearchQuery(QString()); }
    // While the untrimmed query is not empty (a query of spaces shows it too).
    bool showClear() const { return !query_.isEmpty(); }
    QString countText() const;
    PastMeetingListModel *results() const { return results_; }
    QString state() const;
    // A search (or the rows of a blank query) is being made on the pool.
    bool searching() const { return searching_; }

    Q_INVOKABLE void openMeeting(const QString &id);
    Q_INVOKABLE void back();

signals:
    void searchQueryChanged();
    void countChanged();
    void stateChanged();
    void searchingChanged();
    // A search's rows were applied (tests, the benchmark).
    void resultsApplied();

private:
    struct Found;
    void listChanged();
    void search();
    void apply(std::vector<PastMeetingListModel::Row> rows);

    const MeetingTabServices &services_;
    MeetingTabViewModel &tab_;
    PastMeetingListModel *results_;
    QString query_;
    // The engine's list when it last changed, shared with the searches on the pool.
    std::shared_ptr<const std::vector<PastMeeting>> listed_;
    QStringList listedIds_;
    MeetingEngine::PastMeetingSearch searchFiles_;
    // The trimmed query whose rows are shown and the meetings they hold; empty when the rows
    // are not those of a search of the current list.
    QString shownQuery_;
    QStringList shownIds_;
    quint64 generation_ = 0; // of the newest search
    bool searching_ = false;
    bool rowsApplied_ = false; // the first rows came
    QString state_;
};

QObject *makeMeetingHistoryViewModel(const MeetingTabServices &services, MeetingTabViewModel &tab);
