#pragma once

#include "AudioRecorder.h"
#include "Stats.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;

// What the tray menu shows, read once at the start of every rebuild.
struct MenuInputs {
    QString hotkeyLabel;                     // the hotkey's display name, e.g. "Right Alt"
    bool continuousMode = false;
    QString profession;                      // Config::profession()
    QString professionName;                  // its display name (any case)
    QString dictationMode;                   // Config::dictationMode()
    bool figuresKnown = true;                // false: the two lines of figures are left out
    TodayStats today;
    QString todaySaved;                      // Stats::timeSavedText(today)
    Stats::Summary summary{};
    QString totalSaved;                      // Stats::totalTimeSavedText(summary)
    bool inputKnown = true;                  // false: the microphone's line is left out
    bool externalInput = false;              // read, not shown: the menu line carries no symbol
    std::optional<QString> inputDeviceName;
    // ServerSilent: the sound server did not answer, which says nothing of a microphone.
    MicrophonePresence inputPresence = MicrophonePresence::Present;
    bool meetingActive = false;
    qint64 meetingElapsedSecs = 0;
    qint64 meetingSegments = 0;
    std::optional<QString> version;          // none when the program has no version string
    QString supportEmail;
};

// One line of the tray menu: a separator, a greyed-out text, or an action.
struct MenuEntry {
    enum class Action { none, toggleDictationMode, showHistory, toggleMeeting, checkForUpdates, emailHelp, quit };

    bool separator = false;
    QString title;
    Action action = Action::none;
    bool enabled = false;                    // only action lines are enabled

    bool operator==(const MenuEntry &) const = default;
};

// The menu's lines, in order, for the given inputs.
std::vector<MenuEntry> buildMenuModel(const MenuInputs &inputs);

// The address behind "Need help?".
QString supportEmailAddress();

// The program's tray item: an icon that shows its state and a menu rebuilt from the current
// settings, statistics, microphone and meeting each time something changes. Main thread only.
//
// A rebuild changes the one menu's lines in place: a line that stays (the same action under the
// same title) keeps its id on the bus, so that a panel's click on the menu it read before the
// rebuild still reaches it.
//
// The icon is a StatusNotifierItem where the desktop has a watcher for one and an XEmbed tray
// icon elsewhere (Qt picks). The menu is static between rebuilds, except that each time it is
// about to show (a panel opens it) its lines read again what they show: a running meeting's
// line tells the time and lines recorded by then.
//
// The statistics (a file that grows with the history) and the microphone (the sound server,
// which may be slow or stalled) are never read on the main thread: a rebuild shows the last
// figures and microphone read, and asks for them again on a task; when the answer differs, the
// menu is built again. Until the first answer the lines of figures and the microphone's line
// are left out.
class MenuBarController final : public QObject
{
    Q_OBJECT
public:
    // Where rebuildMenu() reads what it shows. Each source may be replaced (set-up wires the
    // hotkey listener and meeting mode in); the defaults read the settings, the statistics and
    // the default input as the recorder keeps it (AudioRecorder::defaultInputFacts), show the
    // stored hotkey name and no meeting. inputDevice is called on a task, the others on the
    // main thread. The menu is built again when the default input changes.
    struct Sources {
        std::function<QString(const QString &hotkey)> hotkeyDisplayName;
        std::function<bool()> meetingActive;
        std::function<qint64()> meetingElapsedSecs;
        std::function<qint64()> meetingSegments;
        std::function<AudioRecorder::DefaultInputFacts()> inputDevice;
        // Tells a failure of something asked for from the menu (a notification from the tray).
        std::function<void(const QString &summary, const QString &body)> tellFailure;
    };

    MenuBarController();
    // Without `showTray` the icon waits for showTrayIcon(): Qt picks the kind of tray icon
    // (StatusNotifierItem or XEmbed) once per process, when the first one is made.
    explicit MenuBarController(Sources sources, bool showTray = true);
    ~MenuBarController() override;

    std::function<void()> onShowHistory;
    std::function<void()> onToggleMeeting;
    std::function<void()> onQuit;

    // Puts the icon, in its current state and with the menu, in the tray; once.
    void showTrayIcon();
    // Icon states: 0 idle, 1 recording, 2 processing, 3 meeting mode (and anything above 3).
    void updateIcon(int state);
    void rebuildMenu();
    void toggleDictationMode();
    void checkForUpdates();
    void emailHelp();
    void showHistory();
    void toggleMeeting();
    void quit();

    // A new icon for the state, drawn at `devicePixelRatio` (18×18 points); the monochrome
    // states in the light or dark variant for the panel behind them.
    static QImage statusImage(int state, qreal devicePixelRatio, bool darkPanel);
    static QIcon statusIcon(int state);

    QSystemTrayIcon *trayIcon() const { return tray_.get(); }
    QMenu *menu() const { return menu_.get(); }
    // The inputs the last rebuild showed (tests).
    MenuInputs currentInputs() const;

private:
    // What is read on a task: the statistics and the microphone.
    struct SlowInputs {
        TodayStats today;
        Stats::Summary summary{};
        AudioRecorder::DefaultInputFacts input;
    };
    void buildMenu();
    void refreshSlowInputs();
    void refreshLines();

    Sources sources_;
    std::optional<SlowInputs> slow_;  // the last answer; none before the first
    bool refreshing_ = false;         // a task reads them now
    bool refreshAgain_ = false;       // something changed while it did: read them once more
    std::vector<MenuEntry> shown_;    // the lines of the menu up now
    std::unique_ptr<QSystemTrayIcon> tray_;
    int iconState_ = 0;
    std::unique_ptr<QMenu> menu_;
};
