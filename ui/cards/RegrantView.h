#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQuickView;

// The permission re-grant prompt. The program used to be called Murmo; a desktop that keyed
// its permissions to the old name (a sandbox, an accessibility allow-list) may have dropped
// them. Once per installation, at set-up, the check re-registers launch at login and either
// records the rename as handled (both permissions present) or opens a small window that shows
// both permissions live and how to grant them. The marker ".renamed_to_orv_v1" in the data
// folder records that it was handled.
//
// On this desktop "Accessibility" means what typing at the cursor needs (an X11 session and
// the accessibility bus), and "Microphone" a sound server with a real default input
// (SystemPermissions). The view is cards/RegrantWindow.qml. Main thread only.
class RegrantView final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by RegrantView::showIfNeeded")
    Q_PROPERTY(bool axNow READ axNow NOTIFY stateChanged)
    Q_PROPERTY(bool micNow READ micNow NOTIFY stateChanged)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY stateChanged)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString explanation MEMBER explanation CONSTANT)
    Q_PROPERTY(QString accessibilityHelp MEMBER accessibilityHelp CONSTANT)
    Q_PROPERTY(QString microphoneHelp MEMBER microphoneHelp CONSTANT)

public:
    enum class Permission { Accessibility, Microphone };
    Q_ENUM(Permission)

    // What the prompt runs on, filled by app/ (EngineServices::regrant) with the system's. An
    // empty member means the service is absent: nothing granted, nothing registered, no panel.
    // The timer and the window are the prompt's own when empty.
    struct Environment {
        std::function<bool()> accessibilityTrusted;          // main thread
        std::function<bool()> microphoneGranted;             // blocks: run on a task
        std::function<void()> reregisterLaunchAtLogin;       // writes the entry where it is missing; errors ignored
        std::function<bool(Permission)> openSettings;        // the desktop's settings panel; false when none opened
        std::function<void(int delayMs, std::function<void()>)> schedule; // main-thread timer
        std::function<void(bool ax, bool mic)> showWindow;   // the window (tests replace it)
        // Runs the work once no other card is on screen (the delegate: after the welcome-back
        // card); empty: at once.
        std::function<void(std::function<void()>)> whenNoCard;
        // Asked as the window comes up: it opens by itself and takes the keyboard only with
        // true (WindowActivation.h); empty: never.
        std::function<bool()> mayTakeFocus;
    };

    static constexpr int pollMs = 1500;
    static constexpr int autoDismissMs = 1000;

    static inline const QString title = QStringLiteral("We renamed Murmo to Orvella");
    static inline const QString explanation = QStringLiteral(
        "Your desktop may see the renamed app as a new program and drop the Accessibility and "
        "Microphone permissions it had. Granting them again brings everything back to normal; "
        "your settings and history are untouched.");
    static inline const QString accessibilityHelp = QStringLiteral(
        "Use an X11 session and turn on assistive technologies in your desktop's accessibility "
        "settings.");
    static inline const QString microphoneHelp = QStringLiteral(
        "Connect a microphone and choose it as the input device in your sound settings.");

    // The set-up check.
    static void showIfNeeded(Environment environment);
    // Writes the marker (and the data folder); errors are ignored.
    static void markDone();
    static QString markerPath();
    // The prompt window in its slot (none when no prompt is shown).
    static QQuickView *window();

    RegrantView(bool axGranted, bool micGranted, Environment environment, QObject *parent = nullptr);

    bool axNow() const { return axNow_; }
    bool micNow() const { return micNow_; }
    QString buttonLabel() const;
    bool polling() const { return poll_.isActive(); }

    // The poll: starts and stops with the view.
    void startPolling();
    void stopPolling();
    // One poll tick; the result lands in applyState.
    void pollTick();
    void applyState(bool ax, bool mic);

    // The rows' "Open Settings" and the closing button.
    Q_INVOKABLE bool openSettings(int permission);
    Q_INVOKABLE void dismiss();

    std::function<void()> onDismiss;

signals:
    void stateChanged();

private:
    static Environment withDefaults(Environment environment);
    bool axNow_;
    bool micNow_;
    Environment env_;
    QTimer poll_;
};
