/*
 * Shows one overlay window at a time: a status pill that is filled with new content as the state
 * changes, or a card holding a text. The show methods and hide() queue their work for the main
 * thread, where it sets `mode_`; `tick`, the meeting updates and the outside-click test then go by
 * that mode. `window_` is the window in use, with `contentView_` set beside it for a pill and
 * `answer_` for a card, so a null `contentView_` means there is no pill to update. Pill methods
 * that may open a window set `pillW_` first, because `ensurePillWindow` and `revealPill` take the
 * size from it. `windows_` also holds windows that are fading out, so the destructor can reach
 * them.
 */
#include "OverlayWindow.h"

#include "AIResult.h"
#include "OpacityFade.h"
#include "OutsideText.h"
#include "PillContentView.h"
#include "ReduceMotion.h"
#include "RoundedWindowShape.h"
#include "Tasks.h"
#include "UiEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>


using namespace Qt::StringLiterals;

namespace {

constexpr int fadeInMs = 100;
constexpr int cardFadeInMs = 250;
constexpr int fadeOutMs = 180;
constexpr int widenMs = 200;
// Integer division gives 33 ms, so the timer ticks about 30 times a second.
constexpr int tickMs = 1000 / 30;

// Counts from the first call, so a single reading means nothing and callers use differences. That
// first reading can be 0, which is why the start times are optionals and not tested against 0.
qint64 monotonicMs()
{
    static QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

bool reduceMotion()
{
    return ReduceMotion::shared().enabled();
}

// The item whose opacity the fades animate: fading the content rather than the window works
// with and without a compositor.
QQuickItem *fadeTarget(QQuickWindow *window)
{
    if (!window)
        return nullptr;
    // The lookup goes by object name. `ensurePillWindow` finds the pill's view by the same name,
    // so renaming that item in the QML breaks both; a window without one fades its root item
    // instead.
    if (auto *item = window->findChild<QQuickItem *>(u"content"_s))
        return item;
    return window->contentItem();
}

} // namespace

// Fills the replaceable functions with working defaults, so the object can be used before its
// owner sets any of them. With no primary screen `screenGeometry` returns nothing, and the methods
// that place a window then leave without making or moving one.
OverlayWindow::OverlayWindow(QObject *parent) : QObject(parent)
{
    clock = monotonicMs;
    measure = PillGeometry::fontMeasure();
    screenGeometry = []() -> std::optional<QRect> {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            return screen->geometry();
        return std::nullopt;
    };
    settings = [] { return Settings{}; };
    programName = QCoreApplication::applicationName();
}

OverlayWindow::~OverlayWindow()
{
    // Windows still fading out go too.
    for (const QPointer<QQuickWindow> &window : std::as_const(windows_))
        delete window.data();
}

bool OverlayWindow::timerRunning() const
{
    return timer_ && timer_->isActive();
}

// Work may use a bare `this` because the guard is tested just before it runs: once the overlay is
// destroyed, queued work is dropped. Since the work can outlive the call that queued it, callers
// capture their arguments by value.
void OverlayWindow::queue(std::function<void()> work)
{
    Tasks::onMain([guard = QPointer<OverlayWindow>(this), work = std::move(work)] {
        if (guard)
            work();
    }, true);
}

void OverlayWindow::showRecording(bool isReplacing, const QString &appName)
{
    queue([this, isReplacing, appName] {
        const Settings config = settings();
        recordStart_ = now();
        mode_ = u"rec"_s;
        // The label stays empty when the setting is off or when the dictation target is this
        // program itself; the width below is measured from the label as it is shown.
        currentAppName_ = config.showAppInPill && appName != programName ? OutsideText::line(appName) : QString();
        const bool offline = config.offlineMode;
        const QString language = PillGeometry::languageLabel(config.language);
        pillW_ = PillGeometry::recordingWidth(currentAppName_, isReplacing, offline, language, measure);

        // Dropping the old window makes `ensurePillWindow` build a new pill, so content fields not
        // set below, such as `showCancel`, start from their defaults and not from the last state.
        closeAuxPanel();
        ensurePillWindow();
        // Still null when there is no screen or the window could not be made.
        if (!contentView_)
            return;
        PillGeometry::Content &content = contentView_->content;
        content.appLabel = currentAppName_;
        content.isCommandMode = false;
        content.isReplacing = isReplacing;
        content.isOffline = offline;
        content.langCode = language;
        content.displayText = u"0.00s"_s;
        revealPill(PillColours::redDot(), PillColours::redGlow(), false);
        startAnimationTimer();
    });
}

void OverlayWindow::showWarmingUp(bool isReplacing, const QString &appName)
{
    queue([this, isReplacing, appName] {
        const Settings config = settings();
        mode_ = u"warming"_s;
        currentAppName_ = config.showAppInPill && appName != programName ? OutsideText::line(appName) : QString();
        pillW_ = PillGeometry::warmUpWidth(currentAppName_, isReplacing, measure);

        closeAuxPanel();
        ensurePillWindow();
        if (!contentView_)
            return;
        PillGeometry::Content &content = contentView_->content;
        content.appLabel = currentAppName_;
        content.isCommandMode = false;
        content.isReplacing = isReplacing;
        content.isOffline = false;
        content.langCode.clear();
        content.displayText = u"Warming up"_s;
        content.useCompactDisplayFont = true;
        revealPill(PillColours::amberDot(), PillColours::amberGlow(), true); // no timer runs: the dot stands still
    });
}

void OverlayWindow::showMeeting()
{
    queue([this] {
        mode_ = u"meeting"_s;
        meetingRecording_ = true;
        recordStart_ = now();
        currentAppName_.clear();
        pillW_ = PillGeometry::meetingWidth(measure);

        ensurePillWindow(); // an existing window is reused; the card stays and no pill shows
        if (!contentView_)
            return;
        // A reused pill still carries the content of its last state, so what must differ for a
        // meeting is written over it here.
        PillGeometry::Content &content = contentView_->content;
        content.appLabel = u"Meeting"_s;
        content.isOffline = false;
        content.langCode.clear();
        content.displayText = u"0:00"_s;
        content.showCancel = false;
        revealPill(PillColours::greenDot(), PillColours::greenGlow(), true);
        startAnimationTimer();
    });
}

void OverlayWindow::showSavingMeeting()
{
    queue([this] {
        mode_ = u"saving"_s;
        currentAppName_.clear();
        pillW_ = PillGeometry::savingMeetingWidth(measure);

        if (!contentView_)
            closeAuxPanel(); // the program ends: an answer still open gives way to the pill
        ensurePillWindow();  // the meeting's pill is reused
        if (!contentView_)
            return;
        PillGeometry::Content &content = contentView_->content;
        content.appLabel = u"Meeting"_s;
        content.isCommandMode = false;
        content.isReplacing = false;
        content.isOffline = false;
        content.langCode.clear();
        content.displayText = PillGeometry::savingMeetingText();
        content.useCompactDisplayFont = true;
        content.showCancel = false;
        revealPill(PillColours::amberDot(), PillColours::amberGlow(), true);
        startAnimationTimer();
    });
}

// Acts at once, without the queue, so it must be called on the main thread; until the queued work
// of `showMeeting` has run, the mode test turns it away. Repeating the current state changes
// nothing.
void OverlayWindow::setMeetingRecording(bool recording)
{
    if (mode_ != u"meeting" || !contentView_ || recording == meetingRecording_)
        return;
    meetingRecording_ = recording;
    PillGeometry::Content &content = contentView_->content;
    content.useCompactDisplayFont = !recording;
    // On resuming, the text is left as it is until the next `updateMeetingTime` writes the time.
    if (!recording)
        content.displayText = PillGeometry::notRecordingMeetingText();
    contentView_->dotColor = recording ? PillColours::greenDot() : PillColours::amberDot();
    contentView_->glowColor = recording ? PillColours::greenGlow() : PillColours::amberGlow();
    pillW_ = recording ? PillGeometry::meetingWidth(measure) : PillGeometry::notRecordingMeetingWidth(measure);
    resizePill(pillW_);
    contentView_->update();
}

void OverlayWindow::updateMeetingTime(double elapsed)
{
    // While the meeting is not being recorded, time updates are dropped, as they would overwrite
    // the notice set by `setMeetingRecording`.
    if (mode_ != u"meeting" || !contentView_ || !meetingRecording_)
        return;
    contentView_->content.displayText = PillGeometry::meetingText(elapsed);
    contentView_->update();
}

// Opens no window and starts no timer: it recolours the pill on screen and relies on the timer
// that `showRecording` started. In "proc" mode that timer's ticks pulse the dot and, counted from
// `procStart_`, offer the cancel text after a while.
void OverlayWindow::showProcessing()
{
    queue([this] {
        mode_ = u"proc"_s;
        procStart_ = now();
        expanded_ = false;
        if (!contentView_)
            return;
        // The clock counts milliseconds: a start at 1000 and a reading of 3500 pass 2.5 seconds
        // on.
        if (recordStart_) // the recording's final length, no longer updated
            contentView_->content.displayText = PillGeometry::secondsText((now() - *recordStart_) / 1000.0);
        contentView_->content.showCancel = false;
        contentView_->dotColor = PillColours::amberDot();
        contentView_->glowColor = PillColours::amberGlow();
        contentView_->isPulsing = true;
        contentView_->displayTextColor = PillColours::dimmedText();
        contentView_->update();
    });
}

void OverlayWindow::showChunkProgress(int current, int total)
{
    queue([this, current, total] {
        mode_ = u"proc"_s;
        // A start time already set by `showProcessing` or an earlier chunk is kept, so progress
        // reports do not put off the widening in `tick`.
        if (!procStart_)
            procStart_ = now();
        if (!contentView_)
            return;
        const QString text = PillGeometry::chunkProgressText(current, total);
        contentView_->content.displayText = text;
        contentView_->content.showCancel = false;
        contentView_->dotColor = PillColours::amberDot();
        contentView_->glowColor = PillColours::amberGlow();
        contentView_->isPulsing = true;
        contentView_->displayTextColor = PillColours::brightText();
        contentView_->update();
        // "tap to stop" is gone, so clicks go to the application below again. `expanded`
        // stays set: the pill does not widen a second time.
        setClickable(false);
        // The width follows the progress text and is not stored: `pillW_` keeps the earlier width,
        // from which `tick` works out the expanded one.
        resizePill(PillGeometry::chunkProgressWidth(text, measure));
    });
}

void OverlayWindow::showCommandMode()
{
    queue([this] {
        if (!contentView_)
            return;
        contentView_->content.isCommandMode = true;
        contentView_->dotColor = PillColours::violetDot();
        contentView_->glowColor = PillColours::violetGlow();
        // The extra is added to `pillW_` itself, so a later widening in `tick` includes it. Call
        // this once per pill, as each call adds it again.
        pillW_ += PillGeometry::commandModeExtra(measure);
        resizePill(pillW_);
        contentView_->update();
    });
}

void OverlayWindow::showResult(const QString &text, const QString &title, const QString &copyText)
{
    showCard(text, title, copyText, false);
}

void OverlayWindow::showNotice(const QString &title, const QString &text, const QString &copyText)
{
    showCard(text, title, copyText, true);
}

// Builds the card in full before showing it. The heading and alert are constant properties without
// a change signal, so they must be set before the window is created from the QML.
void OverlayWindow::showCard(const QString &text, const QString &title, const QString &copyText, bool notice)
{
    queue([this, text, title, copyText, notice] {
        stopTimer();
        mode_ = u"result"_s;
        const std::optional<QRect> screen = screenGeometry();
        if (!screen)
            return;
        const QRect rect = PillGeometry::cardRect(*screen, AIResult::textHeight(text));

        auto *answer = new AIResult(text);
        if (!title.isEmpty())
            answer->setTitle(title);
        if (!copyText.isEmpty())
            answer->setCopyText(copyText);
        // Comes after `setTitle`, because the announcement is put together with the heading the
        // answer has at this moment.
        answer->setAlert(notice);
        answer->onDismiss = [guard = QPointer<OverlayWindow>(this)] {
            if (guard)
                guard->hide();
        };
        // Must come before the new window is stored: it closes whatever `window_` holds and clears
        // `clickMonitor_`, which is set again below.
        closeAuxPanel();

        // Made with an alpha channel (see-through outside the rounded shape where a
        // compositor runs) and on every workspace.
        QQuickWindow *window = UiEngine::shared().createWindow(UiEngine::qmlUrl(u"overlay/AIResultView.qml"_s), answer,
                                                               {.geometry = rect});
        if (!window) {
            // Nothing owns the answer until `setParent` below, so it has to be deleted here. The
            // previous window is closed by now, so nothing is left showing.
            delete answer;
            return;
        }
        // From here the answer lives as long as its window, so the card can still read it during
        // the fade-out, after `hide` has cleared `answer_`.
        answer->setParent(window);
        // Entries whose windows have been deleted are null by now; removing them here keeps the
        // list from growing with each card.
        windows_.removeAll(nullptr);
        windows_.append(window);
        RoundedWindowShape::apply(window, [](const QSize &) { return 14.0; }); // where no compositor runs
        window_ = window;
        answer_ = answer;
        clickMonitor_ = true;
        window->show();
        fadeIn(cardFadeInMs, true);
    });
}

void OverlayWindow::hide()
{
    queue([this] {
        stopTimer();
        clickMonitor_ = false;
        mode_.reset();
        recordStart_.reset();
        procStart_.reset();
        expanded_ = false;
        currentAppName_.clear();
        // The window is detached from the members before it fades, so a show method that runs
        // during the fade makes a window of its own and does not touch this one. The window stays
        // in `windows_` until it is deleted.
        QPointer<QQuickWindow> window = window_;
        window_ = nullptr;
        contentView_ = nullptr;
        answer_ = nullptr;
        if (!window)
            return;
        QQuickItem *target = fadeTarget(window);
        if (reduceMotion() || !target) {
            window->close();
            window->deleteLater();
            return;
        }
        auto *fadeOut = opacityFade(target, 0.0, fadeOutMs);
        // With the window as context, the connection ends if the window is deleted before the fade
        // is over, and the lambda never sees a dead pointer.
        connect(fadeOut, &QAbstractAnimation::finished, window, [window] {
            window->close();
            window->deleteLater();
        });
        fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// Closes the current window at once, without a fade, and forgets it. Unlike `hide` it runs
// directly and leaves the mode, the start times and the timer alone, since its callers are about
// to show something else.
void OverlayWindow::closeAuxPanel()
{
    clickMonitor_ = false;
    if (window_) {
        window_->close();
        window_->deleteLater();
    }
    window_ = nullptr;
    contentView_ = nullptr;
    answer_ = nullptr;
}

// Makes a pill of width `pillW_` unless a window is already in use. That window may be a card, in
// which case `contentView_` stays null; callers therefore test `contentView_` afterwards, not
// `window_`.
void OverlayWindow::ensurePillWindow()
{
    if (window_)
        return;
    const std::optional<QRect> screen = screenGeometry();
    if (!screen)
        return;
    QQuickWindow *window = UiEngine::shared().createWindow(UiEngine::qmlUrl(u"overlay/PillWindow.qml"_s), nullptr,
                                                           {.geometry = PillGeometry::pillRect(*screen, pillW_)});
    if (!window)
        return;
    auto *view = window->findChild<PillContentView *>(u"content"_s);
    if (!view) {
        delete window;
        return;
    }
    // Starts invisible so that `fadeIn` can bring it in; without this the pill would appear at
    // full strength first.
    view->setOpacity(0);
    view->setSize(QSizeF(pillW_, PillGeometry::height));
    view->setMeasure(measure);
    // The overlay's own `onCancel` is looked up at the click, so it may be set or replaced after
    // the pill was made.
    view->onCancel = [guard = QPointer<OverlayWindow>(this)] {
        if (guard && guard->onCancel)
            guard->onCancel();
    };
    // The pill is a capsule: its radius is half its height; the shape matters where no compositor runs.
    RoundedWindowShape::apply(window, [](const QSize &size) { return size.height() / 2.0; });
    windows_.removeAll(nullptr);
    windows_.append(window);
    window_ = window;
    contentView_ = view;
}

void OverlayWindow::resizePill(double width)
{
    if (!window_)
        return;
    const std::optional<QRect> screen = screenGeometry();
    if (!screen)
        return;
    const QRect rect = PillGeometry::pillRect(*screen, width);
    // The current y is kept, so a change of width does not move the pill up or down. The given
    // width is not stored in `pillW_`; callers do that where it should last.
    window_->setGeometry(rect.x(), window_->y(), rect.width(), rect.height());
    if (contentView_)
        contentView_->setSize(QSizeF(width, PillGeometry::height));
}

// Replaces a running timer, so repeated calls never leave two of them ticking.
void OverlayWindow::startAnimationTimer()
{
    stopTimer();
    timer_ = new QTimer(this);
    timer_->setInterval(tickMs);
    connect(timer_, &QTimer::timeout, this, &OverlayWindow::tick);
    timer_->start();
}

void OverlayWindow::stopTimer()
{
    // Deletes the timer at once, and deleting null is harmless. `tick` runs from this timer's own
    // signal, so it must not call this directly.
    delete timer_;
    timer_ = nullptr;
}

// Does one step for the current mode: counts up the recording time, or pulses the dot for a
// meeting, saving and processing. Other modes, such as "warming", have no branch and stay still.
// Once processing has lasted `expandAfterMs`, the pill widens to show its cancel text and starts
// to take clicks.
void OverlayWindow::tick()
{
    if (!contentView_)
        return;
    if (mode_ == u"rec" && recordStart_) {
        contentView_->content.displayText = PillGeometry::secondsText((now() - *recordStart_) / 1000.0);
        contentView_->update();
    } else if (mode_ == u"meeting" || mode_ == u"saving") {
        contentView_->stepPulse();
    } else if (mode_ == u"proc") {
        contentView_->stepPulse();
        if (expanded_ || !procStart_ || now() - *procStart_ < PillGeometry::expandAfterMs)
            return;
        // Set before the early returns below, so the widening starts once per processing run;
        // `showProcessing` and `hide` clear it.
        expanded_ = true;
        contentView_->content.showCancel = true;
        contentView_->update();
        setClickable(true);
        const std::optional<QRect> screen = screenGeometry();
        if (!screen || !window_)
            return;
        const double width = PillGeometry::expandedWidth(pillW_);
        // The view gets its final width at once, while the window around it grows to that width
        // over `widenMs`.
        contentView_->setSize(QSizeF(width, PillGeometry::height));
        const QRect target = PillGeometry::pillRect(*screen, width);
        const int y = window_->y();
        if (reduceMotion()) {
            window_->setGeometry(target.x(), y, target.width(), target.height());
            return;
        }
        // As a child of the window, the animation is deleted with it if the pill closes halfway.
        auto *widen = new QVariantAnimation(window_);
        widen->setDuration(widenMs);
        widen->setStartValue(QRect(window_->geometry()));
        widen->setEndValue(QRect(target.x(), y, target.width(), target.height()));
        QPointer<QQuickWindow> window = window_;
        connect(widen, &QVariantAnimation::valueChanged, window_, [window](const QVariant &value) {
            if (window)
                window->setGeometry(value.toRect());
        });
        widen->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// Closes the card on a press outside it. The position must be in the same screen coordinates as
// the window's geometry. Presses with other button numbers, such as 2 or 4, are ignored, and so
// are presses while a pill is showing, as the mode is then not "result".
void OverlayWindow::handleGlobalButtonPress(QPoint globalPosition, int button)
{
    if (button != 1 && button != 3)
        return;
    if (!clickMonitor_ || mode_ != u"result" || !window_)
        return;
    if (!window_->geometry().contains(globalPosition))
        hide();
}

void OverlayWindow::fadeIn(int durationMs, bool easeOut)
{
    QQuickItem *target = fadeTarget(window_);
    if (!target)
        return;
    // The opacity must still be set without an animation, as a new pill starts at 0 and would stay
    // invisible.
    if (reduceMotion()) {
        target->setOpacity(1);
        return;
    }
    opacityFade(target, 1.0, durationMs, easeOut ? QEasingCurve::OutCubic : QEasingCurve::Linear)
        ->start(QAbstractAnimation::DeleteWhenStopped);
}

// Both `contentView_` and `window_` must be set; the callers check the view first and fill in its
// content. The resize comes before `show` so that the pill appears at its new width, which matters
// when an earlier pill is reused.
void OverlayWindow::revealPill(const QColor &dot, const QColor &glow, bool pulsing)
{
    contentView_->dotColor = dot;
    contentView_->glowColor = glow;
    contentView_->isPulsing = pulsing;
    contentView_->displayTextColor = PillColours::brightText();
    contentView_->update();
    resizePill(pillW_);
    window_->show();
    fadeIn(fadeInMs, false);
}

void OverlayWindow::setClickable(bool clickable)
{
    // Toggled through the window flags, which on X11 changes the input shape without
    // unmapping the window.
    if (window_)
        window_->setProperty("clickable", clickable);
}
