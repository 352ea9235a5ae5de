#pragma once

#include "DashboardFormat.h"
#include "RecentListModel.h"
#include "Stats.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

// What the dashboard takes from the rest of the program: the statistics store, the learned
// terms, the settings, the keyring and the backend client, filled by the composition root
// (app/WindowServices). An empty member is absent: no figures, no terms, no sync. The clock is
// the system's unless a test gives its own.
struct DashboardEnvironment {
    std::function<QDateTime()> now = &QDateTime::currentDateTime;
    std::function<TodayStats()> localToday;
    // The backend's figures for today; nothing before a sync or once their day is over.
    std::function<std::optional<TodayStats>()> serverToday;
    std::function<std::vector<Stats::Day>(const QDateTime &)> days;
    std::function<qint64(const QDateTime &)> streak;
    std::function<bool()> historyEnabled;
    std::function<std::vector<HistoryEntry>(size_t limit)> newestHistory;
    std::function<QStringList()> learnedTerms;   // at most ten, most often seen first
    std::function<QString()> hotkey;             // the stored hotkey name ("ctrl_l")
    // Blocking calls, run off the main thread.
    std::function<QString()> userName;           // the keyring's "google_user_name"; "" for none
    std::function<void()> syncStats;             // BackendClient::syncStats
    // Navigation; unset does nothing.
    std::function<void()> showHistory;
    std::function<void()> showDictionary;
};

// The Home page: greeting, the ready pill, the week's figures, the chart, the four newest
// dictations and the learned terms. It copies what it shows when it is built and on each
// appear(); it observes no store, so a dictation made while the page is shown appears on the
// next visit. The statistics (figures and the newest dictations) are read on a task, never on
// the main thread: they show when the task has them (reloaded()).
//
// appear() also starts the statistics sync on a task; when it finishes (on the main thread, and
// only while this model lives) the Today tile takes the backend's count for today, if the
// backend has one for today. The greeting's name comes from the keyring on a task too, so the
// page is drawn without waiting on D-Bus. Main thread only.
class HomeWindowViewModel;
struct HomeServices;

class DashboardViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(QString dateText READ dateText NOTIFY reloaded)
    Q_PROPERTY(QString greeting READ greeting NOTIFY greetingChanged)
    Q_PROPERTY(QString hotkeyLabel READ hotkeyLabel NOTIFY reloaded)
    Q_PROPERTY(QString timeSavedText READ timeSavedText NOTIFY reloaded)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY reloaded)
    Q_PROPERTY(QString todayText READ todayText NOTIFY todayChanged)
    Q_PROPERTY(QString streakText READ streakText NOTIFY reloaded)
    Q_PROPERTY(QVariantList bars READ bars NOTIFY reloaded)
    Q_PROPERTY(RecentListModel *recent READ recent CONSTANT)
    Q_PROPERTY(QString recentEmptyText READ recentEmptyText NOTIFY reloaded)
    Q_PROPERTY(QStringList learned READ learned NOTIFY reloaded)
    Q_PROPERTY(QString learnedText READ learnedText NOTIFY reloaded)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)

public:
    explicit DashboardViewModel(DashboardEnvironment environment = {}, QObject *parent = nullptr);

    // The main window's page (HomePages.h): the settings and keyring of `services`, the
    // window's tab navigation; statistics, learned terms and the sync from their shared stores.
    static QObject *forWindow(const HomeServices &services, HomeWindowViewModel *window);

    QString dateText() const { return dateText_; }
    QString greeting() const { return greeting_; }
    QString hotkeyLabel() const { return hotkeyLabel_; }
    QString timeSavedText() const;
    QString subtitle() const;
    QString todayText() const { return DashboardFormat::dictationsText(today_.sessions); }
    QString streakText() const { return DashboardFormat::daysText(streak_); }
    QVariantList bars() const;
    RecentListModel *recent() const { return recent_; }
    QString recentEmptyText() const;
    QStringList learned() const { return learned_; }
    QString learnedText() const;
    static QString supportEmail();

    qint64 weekWords() const;
    double weekWPM() const;
    const TodayStats &today() const { return today_; }

    // Copies the learned terms and the settings again, and reads the week, the streak and the
    // newest entries on a task (the Today tile keeps its value); reloaded() when they are in.
    Q_INVOKABLE void reload();
    // reload(), then the statistics sync on a task.
    Q_INVOKABLE void appear();

    Q_INVOKABLE void viewAll();
    Q_INVOKABLE void openRecent(int row);
    Q_INVOKABLE void openDictionary();

signals:
    // The statistics read last are shown.
    void reloaded();
    void greetingChanged();
    void todayChanged();
    // The sync task came back (whatever it brought); for tests and benchmarks.
    void syncFinished();

private:
    struct Figures {
        TodayStats today;
        std::vector<Stats::Day> week;
        qint64 streak = 0;
        std::vector<HistoryEntry> newest;
    };

    void readFigures(bool withRecent);
    void setToday(const TodayStats &today);
    void refreshGreeting();

    DashboardEnvironment env_;
    RecentListModel *recent_;
    TodayStats today_;
    bool todayShown_ = false;    // the tile has a count: read with the page, or the backend's
    quint64 figuresRead_ = 0;    // the newest read of the statistics
    std::vector<Stats::Day> week_;
    qint64 streak_ = 0;
    bool historyEnabled_ = true;
    QStringList learned_;
    QString dateText_;
    QString hotkeyLabel_;
    QString userName_;
    QString greeting_;
};
