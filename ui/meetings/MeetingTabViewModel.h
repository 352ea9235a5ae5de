#pragma once

#include "MeetingEngine.h"
#include "MeetingScreens.h"
#include "MeetingTabServices.h"
#include "MeetingTypes.h"
#include "PageKeeper.h"
#include "PastMeetingListModel.h"
#include "WaveformHistory.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The meetings tab: the one screen it shows, the navigation between its screens, and the
// state of the idle screen and of the recording pill, over the meetings engine
// (MeetingTabServices::engine). MeetingTab.qml binds it and loads the chosen screen
// (MeetingScreens.h says how a screen is hosted and gets its own view model).
//
// Screen choice, first that holds: a recording runs → live; the finished recording has
// segments → review; a saved meeting is selected → detail; the history flag → history;
// else idle. Navigation is plain state: the selection and the history flag survive a
// recording and its review, so finishing a review brings back what was open before.
//
// Change signals are split so that the 30-per-second level updates re-evaluate only the pill:
// `levelsChanged` carries the waveform level, `elapsedChanged` fires only when the shown
// "m:ss" text changes.
//
// Main thread only. The tab lives as long as the main window's meetings page; a new tab
// starts on the initial state (idle unless a recording or review is pending).
class MeetingTabViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    // --- Screen and navigation ------------------------------------------------------------------
    Q_PROPERTY(int screen READ screenValue NOTIFY screenChanged)
    Q_PROPERTY(QUrl screenSource READ screenSource NOTIFY screenChanged)
    Q_PROPERTY(QObject *screenPage READ screenPage NOTIFY screenChanged)
    Q_PROPERTY(bool showMeetingHistory READ showMeetingHistory WRITE setShowMeetingHistory NOTIFY navigationChanged)
    Q_PROPERTY(bool hasSelectedMeeting READ hasSelectedMeeting NOTIFY navigationChanged)

    // --- Recording pill and banner ----------------------------------------------------------------
    Q_PROPERTY(QString elapsedString READ elapsedString NOTIFY elapsedChanged)
    Q_PROPERTY(double waveformLevel READ waveformLevel NOTIFY levelsChanged)
    Q_PROPERTY(WaveformHistory *waveform READ waveform CONSTANT)
    Q_PROPERTY(bool pillHasApp READ pillHasApp NOTIFY callAppChanged)
    Q_PROPERTY(QString pillSourceName READ pillSourceName NOTIFY callAppChanged)
    Q_PROPERTY(QString pillSourceIcon READ pillSourceIcon NOTIFY callAppChanged)
    Q_PROPERTY(QString bannerStatus READ bannerStatus NOTIFY callAppChanged)
    Q_PROPERTY(QString bannerReminder READ bannerReminder CONSTANT)

    // --- Idle screen ------------------------------------------------------------------------------
    Q_PROPERTY(bool hasPastMeetings READ hasPastMeetings NOTIFY pastMeetingsChanged)
    Q_PROPERTY(PastMeetingListModel *recentMeetings READ recentMeetings CONSTANT)
    Q_PROPERTY(bool showUpcoming READ showUpcoming NOTIFY idleChanged)
    Q_PROPERTY(bool upcomingInProgress READ upcomingInProgress NOTIFY idleChanged)
    Q_PROPERTY(QString upcomingLabel READ upcomingLabel NOTIFY idleChanged)
    Q_PROPERTY(QString upcomingTitle READ upcomingTitle NOTIFY idleChanged)
    Q_PROPERTY(QString upcomingTime READ upcomingTime NOTIFY idleChanged)
    Q_PROPERTY(bool showCalendarHint READ showCalendarHint NOTIFY idleChanged)
    Q_PROPERTY(bool calendarHintEnabled READ calendarHintEnabled NOTIFY idleChanged)
    // "Couldn't save settings" when the settings file did not take "Turn on"; empty once it does.
    Q_PROPERTY(QString calendarError READ calendarError NOTIFY idleChanged)
    // Detection on and no calendar found (the watcher looks on): the line that says so.
    Q_PROPERTY(bool showNoCalendar READ showNoCalendar NOTIFY idleChanged)
    Q_PROPERTY(QString noCalendarText READ noCalendarText CONSTANT)

    // --- Record card and options ------------------------------------------------------------------
    Q_PROPERTY(bool hasLiveCall READ hasLiveCall NOTIFY liveCallChanged)
    Q_PROPERTY(QString liveCallName READ liveCallName NOTIFY liveCallChanged)
    Q_PROPERTY(QString liveCallIcon READ liveCallIcon NOTIFY liveCallChanged)
    Q_PROPERTY(QString recordTitle READ recordTitle NOTIFY liveCallChanged)
    Q_PROPERTY(QString recordDescription READ recordDescription NOTIFY liveCallChanged)
    Q_PROPERTY(QString recordButtonText READ recordButtonText NOTIFY liveCallChanged)
    Q_PROPERTY(bool showOptions READ showOptions WRITE setShowOptions NOTIFY showOptionsChanged)
    Q_PROPERTY(QString templateSelection READ templateSelection WRITE setTemplateSelection NOTIFY choicesChanged)
    Q_PROPERTY(QString templateText READ templateText NOTIFY choicesChanged)
    Q_PROPERTY(QVariantList templateOptions READ templateOptions CONSTANT)
    Q_PROPERTY(QString recordFrom READ recordFrom WRITE setRecordFrom NOTIFY choicesChanged)
    Q_PROPERTY(QString recordFromText READ recordFromText NOTIFY choicesChanged)
    Q_PROPERTY(QVariantList recordFromOptions READ recordFromOptions NOTIFY recordFromOptionsChanged)
    // "Couldn't save settings" when the settings file did not take the last "Record from" choice
    // (it stays in effect until the program ends); empty once a choice is written.
    Q_PROPERTY(QString recordFromError READ recordFromError NOTIFY recordFromErrorChanged)

public:
    using Screen = MeetingScreens::Screen;

    explicit MeetingTabViewModel(MeetingTabServices services, QObject *parent = nullptr);
    ~MeetingTabViewModel() override;

    const MeetingTabServices &services() const { return services_; }
    MeetingEngine &engine() const { return *services_.engine; }

    Screen screen() const { return screen_; }
    int screenValue() const { return int(screen_); }
    QUrl screenSource() const;
    // The chosen screen's view model (made on first need), null when it has none.
    QObject *screenPage();
    QObject *page(Screen screen);

    bool showMeetingHistory() const { return showMeetingHistory_; }
    Q_INVOKABLE void setShowMeetingHistory(bool show);
    bool hasSelectedMeeting() const { return selectedMeeting_.has_value(); }
    // The saved meeting of the detail screen, as it was when it was opened.
    const std::optional<PastMeeting> &selectedMeeting() const { return selectedMeeting_; }
    // Opens the saved meeting `id` (a row of the recent list or the history); clears the
    // history flag. An id that is no longer listed does nothing.
    Q_INVOKABLE void openMeeting(const QString &id);
    // The detail's back: always lands on the history.
    Q_INVOKABLE void returnToHistory();
    // The detail's confirmed delete: removes the file and closes the detail (lands on idle);
    // a file that is still there keeps the detail open (false).
    Q_INVOKABLE bool deleteSelectedMeeting();

    QString elapsedString() const { return elapsedString_; }
    double waveformLevel() const;
    WaveformHistory *waveform() const { return waveform_; }
    bool pillHasApp() const { return pillApp().has_value(); }
    QString pillSourceName() const;
    QString pillSourceIcon() const;
    QString bannerStatus() const;
    QString bannerReminder() const;
    // The pill's Stop.
    Q_INVOKABLE void stop();

    bool hasPastMeetings() const;
    PastMeetingListModel *recentMeetings() const { return recent_; }
    bool showUpcoming() const;
    bool upcomingInProgress() const;
    QString upcomingLabel() const;
    QString upcomingTitle() const;
    QString upcomingTime() const;
    // While the setting is off, and while its "Turn on" is not saved (the row says so there).
    bool showCalendarHint() const;
    bool calendarHintEnabled() const { return calendarHintEnabled_; }
    QString calendarError() const { return calendarError_; }
    bool showNoCalendar() const;
    QString noCalendarText() const;
    // "Turn on": stores the setting, saves once, posts the change once; later presses do nothing
    // once the settings file took it. A write that fails gives "Turn on" back with
    // calendarError(), and the next press writes again.
    Q_INVOKABLE void enableCalendarDetection();
    // Records the upcoming meeting under its title (only while it is in progress).
    Q_INVOKABLE void recordUpcoming();
    // Reads again what is not observable (the calendar setting, the installed call
    // applications, the clock); the idle screen calls it whenever it comes into view.
    Q_INVOKABLE void refresh();

    bool hasLiveCall() const;
    QString liveCallName() const;
    QString liveCallIcon() const;
    QString recordTitle() const;
    QString recordDescription() const;
    QString recordButtonText() const;
    // The record button: records the live call's application when a call is live.
    Q_INVOKABLE void record();

    bool showOptions() const { return showOptions_; }
    void setShowOptions(bool show);
    QString templateSelection() const;
    // "transcript", a template's raw value; anything else changes nothing.
    void setTemplateSelection(const QString &selection);
    QString templateText() const;
    QVariantList templateOptions() const;
    QString recordFrom() const;
    void setRecordFrom(const QString &raw);
    QString recordFromText() const;
    QVariantList recordFromOptions() const { return recordFromOptions_; }
    QString recordFromError() const { return recordFromError_; }

signals:
    void screenChanged();
    void navigationChanged();
    void selectedMeetingChanged();
    void elapsedChanged();
    void levelsChanged();
    void callAppChanged();
    void pastMeetingsChanged();
    void idleChanged();
    void liveCallChanged();
    void showOptionsChanged();
    void choicesChanged();
    void recordFromOptionsChanged();
    void recordFromErrorChanged();

private:
    // Starts a recording through the delegate after `arm` set what it should record; when
    // none started, `disarm` puts the fields back.
    void startArmed(const std::function<void()> &arm, const std::function<void()> &disarm);
    void updateScreen();
    void updateElapsed();
    void updateRecent();
    void updateRecordFromOptions();
    std::optional<CallApp> pillApp() const;
    const MeetingEngine::UpcomingMeeting *firstUpcoming() const;

    MeetingTabServices services_;
    Screen screen_ = Screen::None;
    std::optional<PastMeeting> selectedMeeting_;
    bool showMeetingHistory_ = false;
    bool calendarHintEnabled_ = false;
    QString calendarError_;
    QString recordFromError_;
    bool showOptions_ = false;
    QString elapsedString_;
    QVariantList recordFromOptions_;
    WaveformHistory *waveform_;
    PastMeetingListModel *recent_;
    PageKeeper<MeetingScreens::Entry> pages_;
    QTimer clockTimer_; // re-evaluates "Now" / "Up next" while the idle screen shows
};
