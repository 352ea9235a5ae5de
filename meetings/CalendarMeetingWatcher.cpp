#include "CalendarMeetingWatcher.h"

#include "AppLog.h"
#include "CalendarEventStore.h"
#include "MeetingNotifier.h"
#include "MeetingPromptGate.h"
#include "OutsideTextLimits.h"
#include "Tasks.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
constexpr int pollIntervalMs = 30000;
constexpr int folderSettleMs = 1000;
constexpr qint64 offerLookAheadSeconds = 60;
constexpr qint64 upcomingLookBackSeconds = 1800;
constexpr qint64 upcomingLookAheadSeconds = 28800;
constexpr int upcomingLimit = 5;
constexpr int handledLimit = 200;

QString titleOf(const CalendarEvent &event)
{
    return event.title.isEmpty() ? u"Meeting"_s : event.title;
}

// What of a read of the calendars reaches the main thread: the events that are meetings
// (isRealMeeting, decided here on the task), each cut to what the watcher uses there. A
// calendar is outside text: a title, a description or an attendee list of megabytes cost the
// main thread steps of a second, and a title the log and the meeting file as much. The title
// and the identifier are cut to a line (OutsideTextLimits); the rest was only read to decide.
std::vector<CalendarEvent> meetingsAmong(std::vector<CalendarEvent> events)
{
    std::erase_if(events, [](const CalendarEvent &event) { return !CalendarMeetingWatcher::isRealMeeting(event); });
    for (CalendarEvent &event : events) {
        event.title = OutsideTextLimits::line(event.title);
        event.identifier = OutsideTextLimits::line(event.identifier);
        event.attendees.clear();
        event.url.clear();
        event.notes.clear();
        event.location.clear();
    }
    return events;
}
} // namespace

CalendarMeetingWatcher::CalendarMeetingWatcher(Environment environment, QObject *parent)
    : QObject(parent), environment_(std::move(environment))
{
    if (!environment_.promptGate)
        environment_.promptGate = &ownGate_;
}

CalendarMeetingWatcher::~CalendarMeetingWatcher() = default;

void CalendarMeetingWatcher::setMeetingActiveProbe(std::function<bool()> isMeetingActive)
{
    environment_.isMeetingActive = std::move(isMeetingActive);
}

QDateTime CalendarMeetingWatcher::now() const
{
    return environment_.now ? environment_.now() : QDateTime::currentDateTime();
}

bool CalendarMeetingWatcher::detectionEnabled() const
{
    return environment_.detectionEnabled && environment_.detectionEnabled();
}

const QStringList &CalendarMeetingWatcher::meetingLinkKeywords()
{
    static const QStringList keywords{u"zoom.us"_s,   u"meet.google"_s, u"teams.microsoft"_s,
                                      u"webex"_s,     u"facetime"_s,    u"whereby.com"_s,
                                      u"around.co"_s};
    return keywords;
}

QString CalendarMeetingWatcher::eventKey(const CalendarEvent &event)
{
    QString identifier = event.identifier;
    if (identifier.isEmpty())
        identifier = event.title.isEmpty() ? u"?"_s : event.title;
    const double seconds = double(event.start.toMSecsSinceEpoch()) / 1000.0;
    QString number = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
    if (!number.contains(u'.'))
        number += u".0"_s;
    return identifier + u'|' + number;
}

bool CalendarMeetingWatcher::isRealMeeting(const CalendarEvent &event)
{
    if (event.hasAttendees && !event.attendees.isEmpty()) {
        const auto me = std::find_if(event.attendees.begin(), event.attendees.end(),
                                     [](const auto &attendee) { return attendee.isCurrentUser; });
        if (me != event.attendees.end() && me->declined)
            return false;
        if (std::any_of(event.attendees.begin(), event.attendees.end(),
                        [](const auto &attendee) { return !attendee.isCurrentUser; }))
            return true;
    }
    const QString text = QStringList{event.url, event.notes, event.location}.join(u' ').toLower();
    const auto &keywords = meetingLinkKeywords();
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](const QString &keyword) { return text.contains(keyword); });
}

void CalendarMeetingWatcher::start()
{
    if (!detectionEnabled()) {
        delete timer_;
        timer_ = nullptr;
        polling_ = false;
        stopWatchingFolders();
        setCalendarMissing(false);
        if (!upcoming_.empty()) {
            upcoming_.clear();
            Q_EMIT upcomingChanged();
        }
        return;
    }
    checkAccess(true);
}

void CalendarMeetingWatcher::checkAccess(bool logRefusal)
{
    // One look at a time; one asked for meanwhile follows it (the folders changed again).
    if (checking_) {
        checkAgain_ = true;
        return;
    }
    checking_ = true;
    // A calendar file needs no permission: access means that at least one can be read. The
    // files are read off the main thread; the answer comes back as the platform's would.
    ++pendingTasks_;
    runTask([store = environment_.store] { return store && store->hasAccess(); }, this,
            [this, logRefusal](bool granted) {
                --pendingTasks_;
                checking_ = false;
                if (!detectionEnabled())
                    return;
                accessChecked(granted, logRefusal);
                if (std::exchange(checkAgain_, false) && !polling_)
                    checkAccess(false);
            });
}

void CalendarMeetingWatcher::accessChecked(bool granted, bool logRefusal)
{
    accessGranted_ = granted;
    setCalendarMissing(!granted);
    if (granted) {
        stopWatchingFolders();
        startPolling();
        return;
    }
    if (logRefusal)
        appLog(u"[Murmo] CalendarMeetingWatcher: calendar access not granted"_s);
    if (polling_) {
        // Every calendar went since the last read: nothing is upcoming any more.
        polling_ = false;
        publishUpcoming({});
    }
    // Looked for again when a folder changes, and by the timer (what a watch does not see).
    watchFolders();
    ensureTimer();
}

void CalendarMeetingWatcher::ensureTimer()
{
    if (timer_)
        return;
    timer_ = new QTimer(this);
    timer_->setInterval(pollIntervalMs);
    // A coarse timer may fire 5 % (1.5 s) off, inside the 5 s the poll tolerates, and lets
    // the system group the wake-ups.
    timer_->setTimerType(Qt::CoarseTimer);
    connect(timer_, &QTimer::timeout, this, &CalendarMeetingWatcher::tick);
    timer_->start();
}

void CalendarMeetingWatcher::tick()
{
    if (polling_)
        poll();
    else
        checkAccess(false);
}

void CalendarMeetingWatcher::watchFolders()
{
    const QStringList folders = environment_.store ? environment_.store->folders() : QStringList();
    if (folders.isEmpty())
        return;
    if (!folderWatch_) {
        folderWatch_ = new QFileSystemWatcher(this);
        // A second after the last change: a calendar copied in, or a folder made and filled,
        // is looked at once it is there.
        folderSettle_ = new QTimer(this);
        folderSettle_->setSingleShot(true);
        folderSettle_->setInterval(folderSettleMs);
        connect(folderWatch_, &QFileSystemWatcher::directoryChanged, folderSettle_, qOverload<>(&QTimer::start));
        connect(folderSettle_, &QTimer::timeout, this, [this] {
            watchFolders();
            checkAccess(false);
        });
    }
    // Each folder and the calendar folders in it (the desktop's keep one per calendar); a
    // folder not made yet is seen coming from the nearest folder above it that is there.
    QStringList wanted;
    for (const QString &folder : folders) {
        QString there = QDir::cleanPath(folder);
        while (!QFileInfo(there).isDir() && QFileInfo(there).path() != there)
            there = QFileInfo(there).path();
        wanted << there;
        if (there == QDir::cleanPath(folder)) {
            const QDir dir(there);
            for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                wanted << dir.filePath(sub);
        }
    }
    wanted.removeDuplicates();
    const QStringList watched = folderWatch_->directories();
    QStringList gone;
    for (const QString &path : watched) {
        if (!wanted.contains(path))
            gone << path;
    }
    if (!gone.isEmpty())
        folderWatch_->removePaths(gone);
    QStringList added;
    for (const QString &path : std::as_const(wanted)) {
        if (!watched.contains(path))
            added << path;
    }
    if (!added.isEmpty())
        folderWatch_->addPaths(added);
}

void CalendarMeetingWatcher::stopWatchingFolders()
{
    delete folderWatch_;
    folderWatch_ = nullptr;
    delete folderSettle_;
    folderSettle_ = nullptr;
}

void CalendarMeetingWatcher::setCalendarMissing(bool missing)
{
    if (calendarMissing_ == missing)
        return;
    calendarMissing_ = missing;
    Q_EMIT calendarMissingChanged();
}

void CalendarMeetingWatcher::startPolling()
{
    if (polling_)
        return;
    polling_ = true;
    registerNotificationCategory();
    ensureTimer();
    poll();
    appLog(u"[Murmo] CalendarMeetingWatcher: polling started"_s);
}

void CalendarMeetingWatcher::registerNotificationCategory()
{
    if (categoryRegistered_ || !environment_.notifier)
        return;
    categoryRegistered_ = true;
    environment_.notifier->registerCategory(categoryIdentifier, startActionIdentifier,
                                            u"Start Meeting Mode"_s);
    QPointer<CalendarMeetingWatcher> self(this);
    environment_.notifier->setResponseHandler([self](const MeetingNotifier::Response &response) {
        if (self)
            self->handleNotificationResponse(response.categoryIdentifier, response.actionIdentifier,
                                             response.userInfo);
    });
}

void CalendarMeetingWatcher::poll()
{
    if (!detectionEnabled() || !accessGranted_)
        return;
    // The calendars are read off the main thread; a poll that finds the last read still
    // running (a slow or hostile file) starts no second one.
    if (reading_)
        return;
    reading_ = true;
    ++pendingTasks_;
    // One read of the calendars serves the list and the offer: the offer's window (events
    // that have not ended and start within the next minute) lies inside the list's.
    const QDateTime current = now();
    struct Read {
        std::vector<CalendarEvent> events;
        bool found = false;
    };
    runTask([store = environment_.store, from = current.addSecs(-upcomingLookBackSeconds),
             to = current.addSecs(upcomingLookAheadSeconds)] {
                Read read;
                read.events = meetingsAmong(store->events(from, to));
                read.found = store->foundCalendar();
                return read;
            },
            this, [this, current](Read read) {
                reading_ = false;
                --pendingTasks_;
                finishPoll(std::move(read.events), read.found, current);
            });
}

void CalendarMeetingWatcher::finishPoll(std::vector<CalendarEvent> events, bool found, const QDateTime &current)
{
    if (!detectionEnabled() || !accessGranted_)
        return;
    if (!found) {
        accessChecked(false, false);
        return;
    }
    refreshUpcoming(events, current);
    if (environment_.isMeetingActive && environment_.isMeetingActive())
        return;

    // Only meetings come here (meetingsAmong).
    const QDateTime horizon = current.addSecs(offerLookAheadSeconds);
    for (const CalendarEvent &event : events) {
        if (event.allDay || !event.start.isValid() || event.start > horizon)
            continue;
        if (!event.end.isValid() || event.end <= current)
            continue;
        const QString key = eventKey(event);
        if (handled_.contains(key))
            continue;
        handled_.insert(key);
        const QString title = titleOf(event);
        appLog(u"[Murmo] CalendarMeetingWatcher: meeting starting \u2014 '"_s + title + u"'"_s);
        QMetaObject::invokeMethod(this, [this, title] { handleMeetingStart(title); }, Qt::QueuedConnection);
        break;
    }
    if (handled_.size() > handledLimit)
        handled_.clear();
}

void CalendarMeetingWatcher::refreshUpcoming(std::vector<CalendarEvent> events, const QDateTime &current)
{
    std::erase_if(events, [&](const CalendarEvent &event) {
        return event.allDay || !event.start.isValid() || !event.end.isValid() || event.end <= current;
    });
    std::stable_sort(events.begin(), events.end(),
                     [](const auto &a, const auto &b) { return a.start < b.start; });
    std::vector<UpcomingMeeting> list;
    for (const auto &event : events) {
        if (int(list.size()) == upcomingLimit)
            break;
        list.push_back({eventKey(event), titleOf(event), event.start, event.end});
    }
    publishUpcoming(std::move(list));
}

void CalendarMeetingWatcher::publishUpcoming(std::vector<UpcomingMeeting> list)
{
    if (list == upcoming_)
        return;
    QMetaObject::invokeMethod(this, [this, list = std::move(list)] {
        if (list == upcoming_)
            return;
        upcoming_ = list;
        Q_EMIT upcomingChanged();
    }, Qt::QueuedConnection);
}

void CalendarMeetingWatcher::handleMeetingStart(const QString &title)
{
    if (environment_.autoStart && environment_.autoStart()) {
        if (onAutoStartMeeting)
            onAutoStartMeeting(title);
        return;
    }
    if (!environment_.notifier || !environment_.promptGate->allowPrompt(now()))
        return;
    postMeetingNotification(title);
}

void CalendarMeetingWatcher::postMeetingNotification(const QString &title)
{
    MeetingNotifier::Notification notification;
    notification.identifier = u"murmo-meeting-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    notification.title = u"Meeting starting: "_s + title;
    notification.body = u"Start Meeting Mode to transcribe and summarize it?"_s;
    notification.categoryIdentifier = categoryIdentifier;
    notification.userInfo.insert(u"meetingTitle"_s, title);
    environment_.notifier->add(notification);
}

void CalendarMeetingWatcher::handleNotificationResponse(const QString &category, const QString &action,
                                                        const QVariantMap &userInfo)
{
    if (category != categoryIdentifier)
        return;
    const QVariant stored = userInfo.value(u"meetingTitle"_s);
    const QString title = stored.typeId() == QMetaType::QString ? stored.toString() : u"Meeting"_s;
    QPointer<CalendarMeetingWatcher> self(this);
    if (action == startActionIdentifier) {
        QMetaObject::invokeMethod(this, [self, title] {
            if (self && self->onPromptAccepted)
                self->onPromptAccepted(title);
        }, Qt::QueuedConnection);
    } else if (action == MeetingNotifier::defaultActionIdentifier) {
        QMetaObject::invokeMethod(this, [self, title] {
            if (self && self->onOpenMeetingTab)
                self->onOpenMeetingTab(title);
        }, Qt::QueuedConnection);
    }
}

QVariantList CalendarMeetingWatcher::upcomingList() const
{
    QVariantList list;
    for (const auto &meeting : upcoming_) {
        list.append(QVariantMap{{u"id"_s, meeting.id},
                                {u"title"_s, meeting.title},
                                {u"start"_s, meeting.start},
                                {u"end"_s, meeting.end}});
    }
    return list;
}
