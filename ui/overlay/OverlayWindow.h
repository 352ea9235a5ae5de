#pragma once

#include "PillGeometry.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "AIResult.h"
#include "PillContentView.h"
#include <QQuickWindow>
class QTimer;

// The overlay pill's controller: the small dark pill at the top centre of the primary screen
// that shows what a dictation or meeting is doing (warming up, recording, AI command,
// processing with "tap to stop", chunk progress, meeting time), and the AI answer card that
// replaces it when an answer has no text field to go to. One instance lives as long as the
// application. It owns at most one window at a time, the pill's or the card's.
//
// Neither window ever takes the keyboard focus: the text goes to the application in front.
// The pill is transparent to the mouse until a slow dictation can be stopped.
//
// Threads: the show operations (showRecording, showWarmingUp, showMeeting, showSavingMeeting, showProcessing,
// showChunkProgress, showCommandMode, showResult, hide) may be called from any thread. Each
// queues all its work, field updates included, to the main thread, where the queued blocks run
// in call order; so every field is touched on the main thread only. The other operations and
// every reader are main-thread only.
//
// The callers, not the pill, test Config::showOverlay() before showing a pill.
//
// The pill is the one window without a view model: its state changes up to 30 times a second
// (levels, the meeting clock) from any thread, and it is drawn by one painted item
// (PillContentView) that this controller fills and redraws directly, so a QML binding layer
// would add a property round trip per frame and nothing the pill's QML could use. The answer
// card, which has text and links to bind, has its model (AIResult).
class OverlayWindow : public QObject {
    Q_OBJECT

public:
    explicit OverlayWindow(QObject *parent = nullptr);
    ~OverlayWindow() override;

    // Recording pill: red dot, elapsed seconds, labels for the application, "Replace",
    // "Offline Mode" and the dictation language. A fresh window replaces whatever is shown.
    void showRecording(bool isReplacing, const QString &appName = {});
    // Until the recorder delivers audio: steady amber dot and "Warming up".
    void showWarmingUp(bool isReplacing, const QString &appName = {});
    // Meeting pill: breathing green dot, "Meeting", the running time (updateMeetingTime).
    void showMeeting();
    // Main thread: the meeting's elapsed seconds, shown as m:ss.
    void updateMeetingTime(double elapsed);
    // Main thread: whether the meeting records. While it does not (its sound server is gone),
    // an amber dot and "Not recording" in place of the time.
    void setMeetingRecording(bool recording);
    bool meetingRecording() const { return meetingRecording_; }
    // The program ends and saves the meeting just stopped: breathing amber dot, "Meeting",
    // "Saving…", until the process ends (nothing hides it).
    void showSavingMeeting();
    // After the key is released: breathing amber dot, the recording's final length; after 3 s
    // the pill widens, shows "tap to stop" and a click calls onCancel.
    void showProcessing();
    // "Transcribing 2/5..." while a long recording is transcribed chunk by chunk.
    void showChunkProgress(int current, int total);
    // AI command: violet dot and an "AI" label; the pill widens by the label.
    void showCommandMode();
    // Opens the answer card with `text` in place of the pill; `title` replaces its heading
    // "AI answer" (a notice the user must act on, such as a missing key), and `copyText` what
    // its Copy copies (the whole text).
    void showResult(const QString &text, const QString &title = {}, const QString &copyText = {});
    // The card as a notice of a failure headed `title`: the same card, announced to a screen
    // reader as an alert when it shows (AIResult::alert).
    void showNotice(const QString &title, const QString &text, const QString &copyText = {});
    // Fades out whatever is shown and resets the state.
    void hide();

    // Main thread: the window steps (see the .cpp).
    void closeAuxPanel();
    void ensurePillWindow();
    void resizePill(double width);
    void startAnimationTimer();
    void tick();

    // Called when the user clicks the pill's "tap to stop".
    std::function<void()> onCancel;

    // State, for the wiring and tests.
    QString mode() const { return mode_.value_or(QString()); }
    bool hasMode() const { return mode_.has_value(); }
    bool expanded() const { return expanded_; }
    double pillWidth() const { return pillW_; }
    QString currentAppName() const { return currentAppName_; }
    QQuickWindow *window() const { return window_; }
    PillContentView *contentView() const { return contentView_; }
    AIResult *answer() const { return answer_; }
    bool isWatchingClicks() const { return clickMonitor_; }
    bool timerRunning() const;

    // Replaceable parts, for tests: the clock (milliseconds, monotonic), text measuring, the
    // primary screen's geometry (none: no screen), the settings the pill reads (set by the
    // shell; unset: the defaults below), and the program's own name (never shown as the
    // application label).
    struct Settings {
        bool showAppInPill = true;
        bool offlineMode = false;
        QString language = QStringLiteral("auto");
    };
    std::function<qint64()> clock;
    PillGeometry::Measure measure;
    std::function<std::optional<QRect>()> screenGeometry;
    std::function<Settings()> settings;
    QString programName;

public slots:
    // A mouse button pressed anywhere on the desktop (root window coordinates, X11 button
    // number: 1 left, 2 middle, 3 right, 4 to 7 the wheel). While the answer card is open, a
    // left or right press outside it closes it. The hotkey listener's raw button events are
    // connected here.
    void handleGlobalButtonPress(QPoint globalPosition, int button = 1);

private:
    void showCard(const QString &text, const QString &title, const QString &copyText, bool notice);
    void queue(std::function<void()> work);
    void fadeIn(int durationMs, bool easeOut);
    // The pill just filled: its dot's colours and breathing, the text bright; sized, shown and
    // faded in. Main thread, with the pill window made.
    void revealPill(const QColor &dot, const QColor &glow, bool pulsing);
    void setClickable(bool clickable);
    void stopTimer();
    qint64 now() const { return clock(); }

    QPointer<QQuickWindow> window_;
    QList<QPointer<QQuickWindow>> windows_; // every window made and not yet deleted
    QPointer<PillContentView> contentView_;
    QPointer<AIResult> answer_;
    QTimer *timer_ = nullptr;
    std::optional<qint64> recordStart_;
    std::optional<QString> mode_;
    std::optional<qint64> procStart_;
    bool expanded_ = false;
    bool meetingRecording_ = true; // the meeting pill shows its time (else "Not recording")
    QString currentAppName_;
    double pillW_ = PillGeometry::baseWidth;
    bool clickMonitor_ = false;
};
