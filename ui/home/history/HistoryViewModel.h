#pragma once

#include "HistoryListModel.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// What the History page takes from the rest of the program; unset members take the production
// defaults (Stats, Config, the clipboard, the system clock).
// What the History page takes from the rest of the program (filled by app/WindowServices; an
// empty member is absent: no history, nothing stored or copied). The clock and the timer are
// the system's unless a test gives its own.
struct HistoryEnvironment {
    std::function<QDateTime()> now = &QDateTime::currentDateTime;
    std::function<bool()> historyEnabled;
    std::function<void(bool)> setHistoryEnabled;   // stores and saves the setting
    // The newest `limit` readable entries, newest first (Stats::history); safe from any thread.
    std::function<std::vector<HistoryEntry>(size_t limit)> history;
    std::function<void(const QString &)> copyToClipboard;
    int copiedResetMs = 1500;
    // Runs `work` on the main thread after `delayMs` unless `context` is gone (Tasks::afterDelay);
    // tests give a clock of their own.
    std::function<void(int delayMs, const QObject *context, std::function<void()> work)> afterDelay;
    // Entries read on the main thread before the rest arrive from a task: enough to fill the
    // first screen at once. A load that finds no more than this is complete.
    size_t firstPage = 60;
    // From this many entries on, a search or filter runs on a task (a keystroke over 200,000
    // entries takes tens of milliseconds); fewer are searched at once, in the keystroke's step.
    size_t searchOnTaskFrom = 2'000;
    // Runs `work` off the main thread (Tasks::run when empty); tests run it when they choose.
    std::function<void(std::function<void()> work)> runInBackground;
};

// The History page: the stored dictations, searched, filtered by day and grouped under day
// headings, with the "Save history" switch.
//
// load() reads the newest page of entries at once and the whole history on a task; the list
// and the count complete when the task comes back (on the main thread, while this model
// lives). Only the switch reloads: the page watches no file. Search and filter keep every row's
// flags; over a long history they run on a task, the latest keystroke's search winning: the
// rows shown change when it comes back, and a search that a newer one overtook is dropped
// (and stops early). Typing on searches only the rows found for the text before it, and a
// letter taken back shows the rows found for it at once. Main thread only.
class HomeWindowViewModel;
struct HomeServices;

class HistoryViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(bool historyEnabled READ historyEnabled WRITE setHistoryEnabled NOTIFY historyEnabledChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(QStringList filterTitles READ filterTitles CONSTANT)
    Q_PROPERTY(QString countText READ countText NOTIFY contentChanged)
    Q_PROPERTY(int content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY contentChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY contentChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY contentChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY contentChanged)
    Q_PROPERTY(HistoryListModel *entries READ entries CONSTANT)
    // "Couldn't save settings" after the "Save history" switch's write failed; empty again at
    // the next flip.
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)

public:
    // What the list card shows.
    enum Content { Loading, Off, Nothing, NoMatches, List };
    Q_ENUM(Content)

    explicit HistoryViewModel(HistoryEnvironment environment = {}, QObject *parent = nullptr);

    // The main window's page (HomePages.h): "Save history" is the window's settings model's
    // `historyEnabled` (assigning it stores and saves the setting).
    static QObject *forWindow(const HomeServices &services, HomeWindowViewModel *window);

    bool historyEnabled() const { return historyEnabled_; }
    void setHistoryEnabled(bool enabled);
    // The setting changed (anywhere: the tray, another program): the page shows and loads
    // what it says now.
    void historySettingChanged();
    QString saveError() const { return saveError_; }
    // The write of the settings file the switch asked for failed (the setting stays in effect).
    void settingSaveFailed();
    QString query() const { return query_; }
    void setQuery(const QString &query);
    int filter() const { return int(filter_); }
    void setFilter(int filter);
    static QStringList filterTitles();   // "All", "Today", "This week"

    QString countText() const;
    int content() const;
    QString emptySymbol() const;
    QString emptyTitle() const;
    QString emptyMessage() const;
    bool loading() const { return loading_; }
    HistoryListModel *entries() const { return entries_; }

    // Reads the history again (the page coming on screen); nothing while saving is off.
    Q_INVOKABLE void load();
    // Puts the row's full text on the clipboard and shows its check for 1.5 s after the last copy.
    Q_INVOKABLE void copy(int row);
    Q_INVOKABLE void toggleExpanded(int row);

signals:
    void historyEnabledChanged();
    void saveErrorChanged();
    void queryChanged();
    void filterChanged();
    void contentChanged();

private:
    // What a search found for a text (its needle), kept while the texts typed after it contain
    // it, over one index, filter and day.
    struct Found {
        QString needle;
        std::shared_ptr<const HistoryRows> rows;
    };

    void refilter();
    void searchDone(quint64 search, const QString &needle, std::shared_ptr<const HistoryRows> found);

    HistoryEnvironment env_;
    HistoryListModel *entries_;
    bool historyEnabled_ = true;
    QString saveError_;
    bool loading_ = false;
    QString query_;
    HistoryFilter filter_ = HistoryFilter::All;
    quint64 loadGeneration_ = 0;
    // The newest search asked for; read by the searches under way, which stop once overtaken.
    std::shared_ptr<std::atomic<quint64>> latestSearch_ = std::make_shared<std::atomic<quint64>>(0);
    std::vector<Found> found_;             // the texts typed lately, each a part of the next
    std::shared_ptr<const HistoryIndex> foundIndex_;
    HistoryFilter foundFilter_ = HistoryFilter::All;
    QDate foundDay_;
    QHash<int, quint64> copyGeneration_;   // entry -> the copy whose reset may clear its check
    quint64 copies_ = 0;
};
