#pragma once

#include "CalendarEvent.h"
#include "MeetingPromptGate.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class CalendarEventStore;
class MeetingNotifier;
class QFileSystemWatcher;
class QTimer;

// Notices when a meeting of the user's calendars is about to begin and offers to record it.
//
// While the setting "calendar_meeting_detection" is on and no calendar can be read, it keeps
// looking for one: a watch on the calendar folders (and on the nearest folder above one not made
// yet) looks again a second after they change, and the 30 s timer looks again too (a file's
// contents written after it appeared). Once a calendar can be read it looks
// every 30 s for an event that starts within the next minute, is not over and looks like a
// real meeting (other attendees, or a video-call link). Each such event is offered once: with
// "auto_start_calendar_meetings" on through onAutoStartMeeting, otherwise through a desktop
// notification "Meeting starting: <title>" with the action "Start Meeting Mode", let through
// by the prompt gate it shares with the call detector. It also publishes the next five
// meetings of the coming eight hours (`upcoming`).
//
// Everything runs on the main thread, the callbacks included, except reading the calendars:
// the access check of start() and each poll's read run as tasks (core/Tasks.h) and their
// results come back to the main thread, which never waits for them. A poll that finds the
// last read still running starts no second one. An offer and a changed `upcoming` list happen
// after the read that found them has returned. A read that finds every calendar gone empties
// `upcoming` and goes back to looking for one (calendarMissing()).
class CalendarMeetingWatcher final : public QObject
{
    Q_OBJECT
    // Each entry a map with "id", "title", "start" and "end" (QDateTime).
    Q_PROPERTY(QVariantList upcoming READ upcomingList NOTIFY upcomingChanged)

public:
    struct UpcomingMeeting
    {
        QString id;    // the event key
        QString title;
        QDateTime start;
        QDateTime end;
        bool operator==(const UpcomingMeeting &) const = default;
    };

    // The collaborators, filled by app/ (EngineServices); an empty member means the service
    // is absent, as each line says.
    struct Environment
    {
        std::shared_ptr<CalendarEventStore> store;    // the user's iCalendar files; none: no calendar
        std::shared_ptr<MeetingNotifier> notifier;    // desktop notifications; none: nothing posted
        std::function<QDateTime()> now;               // the clock; none: the wall clock
        std::function<bool()> isMeetingActive;        // none: no meeting ever runs
        MeetingPromptGate *promptGate = nullptr;      // the call detector's gate; none: one of its own
        std::function<bool()> detectionEnabled;       // Config "calendar_meeting_detection"; none: off
        std::function<bool()> autoStart;              // Config "auto_start_calendar_meetings"; none: off
    };

    explicit CalendarMeetingWatcher(Environment environment, QObject *parent = nullptr);
    ~CalendarMeetingWatcher() override;

    // Installed once by the application delegate; each takes the event's title.
    std::function<void(const QString &title)> onAutoStartMeeting;
    std::function<void(const QString &title)> onPromptAccepted;
    std::function<void(const QString &title)> onOpenMeetingTab;

    // Tells the watcher whether a meeting records now (the delegate installs the meeting
    // controller's state here).
    void setMeetingActiveProbe(std::function<bool()> isMeetingActive);

    // (Re)starts watching according to the setting and the calendars' readability; called at
    // set-up and at every change of Config::calendarMeetingDetection.
    void start();

    // One look at the calendars (the timer's work; public for tests): starts a read, whose
    // result is handled later on the main thread.
    void poll();
    // Whether an access check or a read has not come back yet (tests wait for it).
    bool isBusy() const { return pendingTasks_ > 0; }

    // The user's answer to one of our notifications.
    void handleNotificationResponse(const QString &categoryIdentifier, const QString &actionIdentifier,
                                    const QVariantMap &userInfo);

    const std::vector<UpcomingMeeting> &upcoming() const { return upcoming_; }
    QVariantList upcomingList() const;
    bool accessGranted() const { return accessGranted_; }
    // Reading the calendars every 30 s (a calendar was found).
    bool isPolling() const { return polling_; }
    // Detection is on and the last look found no calendar to read: the watcher looks on
    // (calendarMissingChanged tells a change).
    bool calendarMissing() const { return calendarMissing_; }
    // Whether the calendar folders are watched (only while a calendar is looked for).
    bool isWatchingFolders() const { return folderWatch_ != nullptr; }
    int handledCount() const { return int(handled_.size()); }

    // "<identifier>|<start seconds>": the identifier (else the title, else "?") and the start
    // in seconds since 1970 written as the shortest double text, ".0" after whole seconds.
    static QString eventKey(const CalendarEvent &event);
    static bool isRealMeeting(const CalendarEvent &event);
    static const QStringList &meetingLinkKeywords();

    static inline const QString categoryIdentifier = QStringLiteral("murmo.meeting.starting");
    static inline const QString startActionIdentifier = QStringLiteral("murmo.meeting.start");

Q_SIGNALS:
    void upcomingChanged();
    void calendarMissingChanged();

private:
    // Asks the store whether a calendar can be read (on a task), and polls once one can;
    // `logRefusal`: says so in the log when none can (a start does, the looks after it do not).
    void checkAccess(bool logRefusal);
    void accessChecked(bool granted, bool logRefusal);
    // The 30 s timer: a poll while a calendar can be read, else another look for one.
    void ensureTimer();
    void tick();
    // Watches the store's folders while a calendar is looked for; stopWatchingFolders() drops it.
    void watchFolders();
    void stopWatchingFolders();
    void setCalendarMissing(bool missing);
    void publishUpcoming(std::vector<UpcomingMeeting> list);
    void startPolling();
    void registerNotificationCategory();
    // `events`: the calendars' events around `current`, as the store gives them.
    void finishPoll(std::vector<CalendarEvent> events, bool found, const QDateTime &current);
    void refreshUpcoming(std::vector<CalendarEvent> events, const QDateTime &current);
    void handleMeetingStart(const QString &title);
    void postMeetingNotification(const QString &title);
    QDateTime now() const;
    bool detectionEnabled() const;

    MeetingPromptGate ownGate_;
    Environment environment_;
    std::vector<UpcomingMeeting> upcoming_;
    QTimer *timer_ = nullptr;
    QFileSystemWatcher *folderWatch_ = nullptr;
    QTimer *folderSettle_ = nullptr;
    QSet<QString> handled_;
    bool accessGranted_ = false;
    bool polling_ = false;
    bool calendarMissing_ = false;
    bool categoryRegistered_ = false;
    bool reading_ = false;
    bool checking_ = false;
    bool checkAgain_ = false;
    int pendingTasks_ = 0;
};
