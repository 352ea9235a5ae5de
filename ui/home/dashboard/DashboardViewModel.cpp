/*
 * Collects what the dashboard page shows from the functions in its environment. Settings, learned
 * terms and the date are read directly, while statistics, history rows and the user's name are
 * loaded by runTask() and stored in its second callback. reload() renews the page; appear() does
 * so too and then syncs with the backend, which may change the Today tile again. Two members
 * settle the order of replies: figuresRead_ numbers the reads so that late ones are dropped, and
 * todayShown_ keeps a page read from replacing a count already shown.
 */
#include "DashboardViewModel.h"

#include "Config.h"
#include "HomeWindowViewModel.h"
#include "HotkeyInfo.h"
#include "SupportContact.h"
#include "Tasks.h"

#include <QLocale>
#include <QPointer>

namespace {

// Used both as the number of entries asked for and as the limit on the rows built from the answer.
constexpr size_t kRecentRows = 4;
constexpr qint64 kLearnedChips = 10;

// Every empty member given its absent behaviour: nothing read, nothing done.
DashboardEnvironment withAbsentMembers(DashboardEnvironment env)
{
    if (!env.now)
        env.now = &QDateTime::currentDateTime;
    if (!env.localToday)
        env.localToday = [] { return TodayStats{}; };
    // An empty optional, unlike a zero count, means the backend has no figure, so readFigures()
    // falls back to localToday().
    if (!env.serverToday)
        env.serverToday = [] { return std::optional<TodayStats>(); };
    if (!env.days)
        env.days = [](const QDateTime &) { return std::vector<Stats::Day>(); };
    if (!env.streak)
        env.streak = [](const QDateTime &) { return qint64(0); };
    if (!env.historyEnabled)
        env.historyEnabled = [] { return false; };
    if (!env.newestHistory)
        env.newestHistory = [](size_t) { return std::vector<HistoryEntry>(); };
    if (!env.learnedTerms)
        env.learnedTerms = [] { return QStringList(); };
    if (!env.hotkey)
        env.hotkey = [] { return QString(); };
    if (!env.userName)
        env.userName = [] { return QString(); };
    if (!env.syncStats)
        env.syncStats = [] {};
    // The members filled above can now be called without a check. showHistory and showDictionary
    // are not filled, which is why viewAll() and openDictionary() test them first.
    return env;
}

} // namespace

DashboardViewModel::DashboardViewModel(DashboardEnvironment environment, QObject *parent)
    : QObject(parent), env_(withAbsentMembers(std::move(environment))), recent_(new RecentListModel(this))
{
    const QDateTime now = env_.now();
    learned_ = env_.learnedTerms().mid(0, int(kLearnedChips));
    historyEnabled_ = env_.historyEnabled();
    dateText_ = DashboardFormat::headerDate(now, QLocale());
    hotkeyLabel_ = HotkeyInfo(env_.hotkey()).label;
    // The user's name has not been loaded yet; it joins the greeting after the first
    // refreshGreeting().
    greeting_ = DashboardFormat::greeting(now.time().hour(), userName_);
    // Without the recent rows: those are first read by reload(), so construction never touches the
    // history.
    readFigures(false);
}

// Builds the model for a real window: a copy of the services' environment, with the settings, the
// name and the links wired to this window's objects. No parent is passed, so the model's lifetime
// is the caller's to settle.
QObject *DashboardViewModel::forWindow(const HomeServices &services, HomeWindowViewModel *window)
{
    Config *config = services.config;
    TabNavigation *nav = window->nav();   // the process's one, never released
    DashboardEnvironment env = services.dashboard;
    // Without a Config the environment's own functions stay, or the absent defaults the
    // constructor puts in.
    if (config) {
        env.historyEnabled = [config] { return config->historyEnabled(); };
        env.hotkey = [config] { return config->hotkey(); };
    }
    if (services.keychainLoad) {
        env.userName = [load = services.keychainLoad] {
            // A missing entry becomes an empty name, which greeting() leaves out.
            return load(QStringLiteral("google_user_name")).value_or(QString());
        };
    }
    env.showHistory = [nav] { nav->setSelectedTab(HomeTab::History); };
    env.showDictionary = [nav] { nav->setSelectedTab(HomeTab::Dictionary); };
    auto *model = new DashboardViewModel(std::move(env));
    // The settings it shows follow their change, wherever it was made.
    if (config) {
        // With the model as receiver, these connections end with it, although Config may live on.
        connect(config, &Config::hotkeyChanged, model, &DashboardViewModel::reload);
        connect(config, &Config::historyEnabledChanged, model, &DashboardViewModel::reload);
    }
    return model;
}

QString DashboardViewModel::timeSavedText() const
{
    return DashboardFormat::formatMinutes(Stats::minutesSaved(week_));
}

qint64 DashboardViewModel::weekWords() const
{
    qint64 words = 0;
    for (const Stats::Day &day : week_)
        words += day.words;
    return words;
}

double DashboardViewModel::weekWPM() const
{
    double seconds = 0;
    for (const Stats::Day &day : week_)
        seconds += day.duration;
    // The week's totals are divided, so longer days weigh more than short ones: 100 words in 60
    // seconds and 300 in 120 give 400 in 180, or 133, where averaging the daily speeds of 100 and
    // 150 would give 125.
    return DashboardFormat::weekWPM(weekWords(), seconds);
}

QString DashboardViewModel::subtitle() const
{
    return DashboardFormat::weekSubtitle(weekWords(), weekWPM(), QLocale());
}

QVariantList DashboardViewModel::bars() const
{
    QVariantList list;
    for (const DashboardFormat::Bar &bar : DashboardFormat::weekBars(week_, QLocale())) {
        // The fill crosses to QML as text, so the chart has to compare against exactly these three
        // words.
        const char *fill = bar.fill == DashboardFormat::Bar::Fill::Today    ? "today"
                         : bar.fill == DashboardFormat::Bar::Fill::Active ? "active"
                                                                          : "empty";
        list.append(QVariantMap{{QStringLiteral("height"), bar.height},
                                {QStringLiteral("fill"), QString::fromLatin1(fill)},
                                {QStringLiteral("count"), bar.count},
                                {QStringLiteral("dayLabel"), bar.dayLabel},
                                {QStringLiteral("tooltip"), bar.tooltip},
                                {QStringLiteral("today"), bar.today}});
    }
    return list;
}

QString DashboardViewModel::recentEmptyText() const
{
    return historyEnabled_ ? QStringLiteral("Your dictations will show up here.")
                           : QStringLiteral("History is off. Turn it on in History.");
}

QString DashboardViewModel::learnedText() const
{
    return learned_.isEmpty()
        ? QStringLiteral("Names and terms you use will show up here as it learns to spell them.")
        : QStringLiteral("Names it now spells correctly, picked up from your screen and what you say.");
}

QString DashboardViewModel::supportEmail()
{
    return SupportContact::emailAddress();
}

void DashboardViewModel::reload()
{
    const QDateTime now = env_.now();
    learned_ = env_.learnedTerms().mid(0, int(kLearnedChips));
    // Must be renewed before readFigures(), which decides from this member whether the history is
    // read.
    historyEnabled_ = env_.historyEnabled();
    dateText_ = DashboardFormat::headerDate(now, QLocale());
    hotkeyLabel_ = HotkeyInfo(env_.hotkey()).label;
    refreshGreeting();
    readFigures(true);
}

// The statistics are read on a task, never here: the first read after a launch scans the whole
// file (a fifth of a second with 200,000 dictations), and a read meanwhile waits for the scan of
// the launch's own task. The page shows what it has until the figures come; only the newest
// read's figures are taken.
void DashboardViewModel::readFigures(bool withRecent)
{
    const quint64 read = ++figuresRead_;
    // One moment serves the whole read: week, streak and row times refer to the same day even if
    // midnight passes while the task runs.
    const QDateTime now = env_.now();
    // Decided here and passed by value, so the task needs nothing from the model itself and may
    // run while the model changes.
    const bool history = withRecent && historyEnabled_;
    runTask(
        [env = env_, now, history] {
            Figures figures;
            // The backend's count stands only for the day it was taken on (Stats::serverToday).
            figures.today = env.serverToday().value_or(env.localToday());
            figures.week = env.days(now);
            figures.streak = env.streak(now);
            // With history off the history is not read at all.
            if (history)
                figures.newest = env.newestHistory(kRecentRows);
            return figures;
        },
        this, [this, read, now, withRecent](Figures figures) {
            // Two quick calls may take the numbers 5 and 6. If reply 5 comes last it finds
            // figuresRead_ at 6 and is dropped whole, without reloaded().
            if (read != figuresRead_)
                return;
            week_ = std::move(figures.week);
            streak_ = figures.streak;
            // With history off the answer has no entries, and the empty list set below clears rows
            // shown earlier. The constructor's read skips this and leaves the list alone.
            if (withRecent) {
                std::vector<RecentListModel::Row> rows;
                for (const HistoryEntry &entry : figures.newest) {
                    // Guards against an environment that returns more entries than it was asked
                    // for.
                    if (rows.size() == kRecentRows)
                        break;
                    rows.push_back({DashboardFormat::recentTimeText(entry.ts, now, QLocale()), entry.textPreview});
                }
                recent_->setRows(std::move(rows));
            }
            // The Today tile takes the count read with the page; afterwards it keeps its value
            // until a sync brings the backend's.
            if (!todayShown_) {
                todayShown_ = true;
                setToday(figures.today);
            }
            // Emitted last, when week, streak, rows and the Today count are all in place.
            emit reloaded();
        });
}

void DashboardViewModel::appear()
{
    // Local figures are asked for first, so the page does not depend on the backend's answer. The
    // two tasks may end in either order; todayShown_ copes with both.
    reload();
    runTask(
        [sync = env_.syncStats, serverToday = env_.serverToday] {
            // The sync has to return before the count is read, or the tile would get the figure
            // from before it. Only copies of the two functions are captured, not the model.
            sync();
            return serverToday();
        },
        this, [this](std::optional<TodayStats> server) {
            // A failed sync leaves the backend's figures as they were; a reply of an earlier day
            // counts for nothing.
            if (server) {
                // Set here too: if the page's own read is still under way, it then leaves the
                // backend's count in place.
                todayShown_ = true;
                setToday(*server);
            }
            // Emitted without a count as well, so a listener waiting for the end of the sync is
            // not left waiting.
            emit syncFinished();
        });
}

void DashboardViewModel::refreshGreeting()
{
    const int hour = env_.now().time().hour();
    // The name known so far is used at once, so the greeting follows the hour without waiting for
    // the load below.
    greeting_ = DashboardFormat::greeting(hour, userName_);
    emit greetingChanged();
    runTask([load = env_.userName] { return load(); }, this, [this](QString name) {
        // An empty result is stored too, so a name that no longer exists disappears from the
        // greeting.
        userName_ = name;
        // The hour is read again because the load may end after a boundary: started at 11:59 and
        // finished at 12:00, it must say "Good afternoon".
        const QString greeting = DashboardFormat::greeting(env_.now().time().hour(), userName_);
        if (greeting != greeting_) {
            greeting_ = greeting;
            emit greetingChanged();
        }
    });
}

void DashboardViewModel::setToday(const TodayStats &today)
{
    today_ = today;
    emit todayChanged();
}

void DashboardViewModel::viewAll()
{
    if (env_.showHistory)
        env_.showHistory();
}

void DashboardViewModel::openRecent(int row)
{
    // The row only has to exist, which rules out a stale or negative index; History opens as a
    // whole, without being told which row was chosen.
    if (row >= 0 && row < recent_->rowCount())
        viewAll();
}

void DashboardViewModel::openDictionary()
{
    if (env_.showDictionary)
        env_.showDictionary();
}
