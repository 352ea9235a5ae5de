// Meeting mode, which only the delegate starts and stops (AppDelegate.h): the hand-over of its
// recorder to the meeting controller and back, the pill's meeting clock, and what the call
// detector, the call card and the calendar watcher lead to.
#include "AppDelegate.h"

#include "AppLog.h"
#include "Config.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

ShellMeeting &AppDelegate::meeting()
{
    if (!meeting_)
        meeting_ = env_.makeMeeting();
    return *meeting_;
}

ShellCallPrompt &AppDelegate::ensureCallPrompt()
{
    if (!callPrompt_)
        callPrompt_ = env_.makeCallPrompt();
    return *callPrompt_;
}

void AppDelegate::toggleMeeting()
{
    if (meeting().isActive()) {
        stopMeetingMode();
        return;
    }
    // A fresh meetings page; the recording itself starts from there.
    meeting().clearSegments();
    meeting().setSubject(QString());
    showHomeWindow();
    homeWindow_->show(ShellHomeWindow::Tab::Meeting, Activation::TakeFocus);
}

void AppDelegate::startMeetingMode()
{
    if (isRecording() || isProcessing() || !recorder_)
        return; // a running dictation is never interrupted
    if (quitting_)
        return; // the window still answers while the quit saves the last meeting
    meeting().start(recorder_.get());
    if (!meeting().isActive())
        return;
    env_.holdSleepLock();
    menuBar_->showMeetingIcon();
    menuBar_->rebuildMenu();
    if (Config::shared().showOverlay() && overlay_) {
        overlay_->showMeeting();
        if (!meetingPillTimer_) {
            meetingPillTimer_ = new QTimer(this);
            meetingPillTimer_->setInterval(meetingPillIntervalMs);
            connect(meetingPillTimer_, &QTimer::timeout, this, &AppDelegate::meetingPillTick);
        }
        meetingPillTimer_->start();
    }
    appLog(u"[Murmo] Meeting mode started"_s);
}

void AppDelegate::stopMeetingMode()
{
    meeting().stop();
    if (!preparingForSleep_)
        env_.releaseSleepLock();
    if (menuBar_) {
        menuBar_->showIdle();
        menuBar_->rebuildMenu();
    }
    if (overlay_)
        overlay_->hide();
    if (meetingPillTimer_) {
        meetingPillTimer_->stop();
        meetingPillTimer_->deleteLater();
        meetingPillTimer_ = nullptr;
    }
    appLog(u"[Murmo] Meeting mode stopped"_s);
}

void AppDelegate::meetingPillTick()
{
    if (overlay_) {
        overlay_->updateMeetingRecording(meeting().isHearing());
        overlay_->updateMeetingTime(meeting().elapsedTime());
    }
}

void AppDelegate::offerToRecordCall(CallApp app)
{
    if (!Config::shared().callDetection() || isRecording() || isProcessing() || !callDetector_)
        return;
    if (!callDetector_->allowPrompt())
        return;
    appLog(u"[Murmo] Offering to record "_s + CallApps::displayName(app));
    QPointer<AppDelegate> self(this);
    ensureCallPrompt().showCallStarted(app, [self, app] {
        if (self)
            self->acceptCallRecording(app);
    });
}

void AppDelegate::acceptCallRecording(CallApp app)
{
    if (meeting().isActive())
        return;
    meeting().setPendingCallApp(app);
    startMeetingMode();
    // A start refused (a dictation runs) leaves no call armed for some later meeting.
    if (!meeting().isActive())
        meeting().setPendingCallApp(std::nullopt);
}

void AppDelegate::callStarted(CallApp app)
{
    if (meeting().isActive())
        meeting().handleCallAppDetected(app);
    else
        offerToRecordCall(app);
}

void AppDelegate::callEnded(CallApp app)
{
    if (callPrompt_)
        callPrompt_->hide();
    if (!meeting().isActive() || (meeting().attachedApp() != app && meeting().wantedApp() != app))
        return;
    appLog(u"[Murmo] "_s + CallApps::displayName(app) + u" call ended, stopping the meeting"_s);
    stopMeetingMode();
    QPointer<AppDelegate> self(this);
    ensureCallPrompt().showCallEnded(app, [self] {
        if (self)
            self->openMeetingsTab();
    });
}

void AppDelegate::openMeetingsTab()
{
    showHomeWindow();
    homeWindow_->show(ShellHomeWindow::Tab::Meeting, Activation::TakeFocus);
    env_.activateApplication();
}

void AppDelegate::calendarStartMeeting(const QString &title)
{
    if (meeting().isActive())
        return;
    meeting().setSubject(title);
    startMeetingMode();
}

void AppDelegate::calendarOpenMeetingTab(const QString &title)
{
    if (!meeting().isActive() && meeting().subject().isEmpty())
        meeting().setSubject(title);
    openMeetingsTab();
}
