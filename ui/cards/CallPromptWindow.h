#pragma once

#include "CallPromptCard.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QQuickWindow;
class QTimer;

// The small card that offers to record a call that started, or says that the recording of an
// ended call was saved. It floats 12 px below the top of the primary screen's work area,
// centred, 400 × 74, above other windows and on every workspace, and never takes the keyboard
// focus or activates the program. It fades in (0.22 s) and slides down into place (unless
// reduce motion is on), and fades out (0.18 s) after 15 s (started) or 7 s (ended) or as soon
// as a button is clicked. A new card replaces the one on screen at once.
//
// The application delegate owns one for the program's life. Main thread only.
class CallPromptWindow final : public QObject
{
public:
    struct Timings
    {
        int callStartedMs = 15000;
        int callEndedMs = 7000;
        int fadeInMs = 220;
        int fadeOutMs = 180;
    };

    explicit CallPromptWindow(QObject *parent = nullptr);
    ~CallPromptWindow() override;

    // "Record" hides the card, then calls `onRecord`; "Not now" only hides it.
    void showCallStarted(CallApp app, std::function<void()> onRecord);
    // "Open" hides the card, then calls `onOpen`.
    void showCallEnded(CallApp app, std::function<void()> onOpen);
    // Fades out the card on screen, if any, and cancels its automatic hide.
    void hide();

    Timings timings;

    // The card on screen (not the one fading out), for tests.
    QQuickWindow *panel() const { return panel_; }
    CallPromptCard *card() const;

private:
    void present(CallPromptCard::Content text, std::function<void()> onPrimary, int durationMs);

    QPointer<QQuickWindow> panel_;
    QTimer *hideWork_;
};
