#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QWindow;

// The welcome-back card's state and texts (the view is ui/cards/WelcomeBackCard.qml). The card
// greets the user, shows the hold-to-talk key, the words of the last seven days, and closes
// by itself after `autoDismissAfter` seconds without the pointer on it, on a button, or when
// the hotkey's modifier goes down while the card has the keyboard.
//
// Main thread only.
class WelcomeBackView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by WelcomeBack::show")
    Q_PROPERTY(QString hotkeyLabel MEMBER hotkeyLabel CONSTANT)
    Q_PROPERTY(QString greetingLine READ greetingLine CONSTANT)
    Q_PROPERTY(QString statsLine READ statsLine CONSTANT)
    Q_PROPERTY(bool showStats READ showStats CONSTANT)
    Q_PROPERTY(QString streakBadge READ streakBadge CONSTANT)
    Q_PROPERTY(QString tip READ tip CONSTANT)
    Q_PROPERTY(double remaining READ remaining NOTIFY remainingChanged)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY hoveringChanged)
    Q_PROPERTY(bool dismissed READ dismissed NOTIFY dismissedChanged)

public:
    static constexpr int tickMs = 50;

    // The inputs.
    QString hotkeyLabel;
    quint64 hotkeyFlag = 0;       // the modifier mask of the key (HotkeyInfo::flag)
    QString name;                 // first name, or empty
    qint64 weekWords = 0;
    qint64 minutesSaved = 0;
    qint64 streak = 0;
    double autoDismissAfter = 8;
    std::function<void()> onOpen;
    std::function<void()> onDismiss;
    QTime now = QTime::currentTime(); // the greeting's hour
    QLocale locale;

    explicit WelcomeBackView(QObject *parent = nullptr);

    // "Good morning" (0–11), "Good afternoon" (12–16), "Good evening" (17–23), with ", <name>"
    // when a name is known, then ". Ready when you are.".
    QString greetingLine() const;
    // "<words, grouped> words this week", plus " · <n> min saved" from one minute on.
    QString statsLine() const;
    bool showStats() const { return weekWords >= 1; }
    // "<n>-day streak" from 2 days on, else empty.
    QString streakBadge() const;
    static QString tip();

    double remaining() const { return remaining_; }
    bool hovering() const { return hovering_; }
    void setHovering(bool hovering);
    bool dismissed() const { return dismissed_; }

    // Starts the countdown (a tick every 50 ms while the pointer is off the card).
    void start();
    // Whether the countdown's timer runs: started, not dismissed, and the pointer off the card.
    bool isCounting() const { return countdown_.isActive(); }
    // One countdown tick: time passes unless the pointer is on the card; when it has run out
    // the card is dismissed. Returns false once the countdown is over.
    bool tick();
    // Every dismissal path ends here; onDismiss runs at most once.
    Q_INVOKABLE void dismiss();
    // "Open app": dismisses, then opens the main window when this press did the dismissal.
    Q_INVOKABLE void open();
    // A modifier change while the card has the keyboard: the hotkey's flag dismisses.
    void handleModifiers(quint64 flags);
    // The Qt keyboard modifiers in the flag bits HotkeyInfo uses ("fn" counts as Control).
    static quint64 flagsFromQt(Qt::KeyboardModifiers modifiers);

signals:
    void remainingChanged();
    void hoveringChanged();
    void dismissedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    double timeLeft_ = 0;
    double remaining_ = 1.0;
    bool hovering_ = false;
    bool dismissed_ = false;
    bool started_ = false;
    QTimer countdown_;
};

// Showing and fading the card's window.
namespace WelcomeBack {
// The last seven days of the statistics, as the card shows them.
struct Week
{
    qint64 words = 0;
    qint64 minutesSaved = 0;
    qint64 streak = 0; // days in a row up to `now`
};
// Where the card's facts come from, filled by app/ (EngineServices::welcomeBack). An empty
// member means the source is absent: no name, no statistics.
struct Sources
{
    std::function<std::optional<QString>(const QString &key)> keychainLoad; // blocks: read on a task
    std::function<Week(const QDateTime &now)> week;                       // reads the statistics: on a task
};
// The first word of the stored user name, only while an account is signed in (a refresh
// token is stored); empty otherwise, and without a keychain.
QString firstName(const std::function<std::optional<QString>(const QString &key)> &keychainLoad);
// What the card's window reports to its owner (the application delegate).
struct Callbacks
{
    std::function<void(QWindow *window)> shown;     // the window is on screen
    std::function<void()> openHistory;              // "Open app"
    std::function<void(QWindow *window)> dismissed; // any dismissal: the owner fades it out
    std::function<void()> notShown;                 // no card after all (no screen)
    // Asked as the card comes up: it opens by itself and takes the keyboard only with true
    // (WindowActivation.h); empty: never.
    std::function<bool()> mayTakeFocus;
};
// Builds the card from the stored hotkey's name and `sources` (the keychain and the statistics)
// and shows it, 100 px above the centre of the primary screen; nothing without a screen. The
// keychain is read on a task first: the card comes on the main thread with its answer (`shown`
// says when, or `notShown` that there is none).
void show(Sources sources, Callbacks callbacks, const QString &hotkeyName);
// Fades the window out over 0.2 s, then closes it; the program is back in the tray at once.
inline constexpr int fadeOutMs = 200;
void fadeOut(QWindow *window);
} // namespace WelcomeBack
