// The program itself dictating into every kind of target a user types into: a GTK field, a Qt
// field, xterm, a VTE terminal (LXTerminal) and a Qt field whose application is busy a tenth of
// a second at a time, each with every kind of action (a plain dictation, text beyond ASCII, a
// spoken "new line", a spoken correction, an AI command on a selection). The hotkey is held as
// a person holds it, the speech is played into the session's microphone, the words come from a
// fake speech service, and each cell checks what the target holds, that the user's clipboard
// came back and that the speakers played the end sound and not the error sound. Spoken
// corrections are also made in the text areas of Chromium and Firefox. The pointer beside the
// hotkey: a click or a wheel notch late in a dictation leaves it going, with every hotkey; the
// hotkey pressed during a drag types nothing at the drop. A key pressed with the hotkey ends the
// dictation, and words it drops are told.
#include "ClipboardOwner.h"
#include "Config.h"
#include "DataFolder.h"
#include "DictationController.h"
#include "FakeHttpServer.h"
#include "PersonKeys.h"
#include "RecordedProcess.h"
#include "RunningProgram.h"
#include "SessionClipboard.h"
#include "SessionTools.h"
#include "SignalPower.h"
#include "SinkMonitorRecorder.h"
#include "Sounds.h"
#include "TestEnvironment.h"
#include "TestWindow.h"
#include "WavFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <signal.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const std::string kTranscription = "/openai/v1/audio/transcriptions";
const std::string kChat = "/openai/v1/chat/completions";
// The log line that ends a dictation pasted into its target.
const QString kPasted = QStringLiteral("[Murmo] XTest paste OK");

// Only a fault comes near it: on a busy machine a paste can take seconds.
constexpr std::chrono::seconds kEventBound{60};

QString xdotoolSearch(const QString &title)
{
    QByteArray found;
    runTool(u"xdotool"_s, {u"search"_s, u"--sync"_s, u"--name"_s, u"^"_s + title + u"$"_s}, &found, kEventBound);
    return QString::fromLatin1(found.trimmed()).section(u'\n', 0, 0);
}

bool activate(const QString &windowId)
{
    return !windowId.isEmpty() && runTool(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, windowId});
}

// Where a window is on the screen; empty when xdotool does not say.
QRect windowGeometry(const QString &windowId)
{
    QByteArray geometry;
    if (windowId.isEmpty() || !runTool(u"xdotool"_s, {u"getwindowgeometry"_s, u"--shell"_s, windowId}, &geometry))
        return {};
    QHash<QByteArray, int> told;
    for (const QByteArray &line : geometry.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        told.insert(line.left(equals), line.mid(equals + 1).toInt());
    }
    return {told.value("X"), told.value("Y"), told.value("WIDTH"), told.value("HEIGHT")};
}

// One application the dictation lands in.
class Target
{
public:
    virtual ~Target() = default;
    virtual bool start(const QString &folder) = 0;
    // The user clicks into it.
    virtual bool focus() = 0;
    // What its field (or its shell's line) holds now.
    virtual QString text() = 0;
    // Its field holds `text` alone, the cursor at its end.
    virtual bool setText(const QString &text) = 0;
    // The user selects what the field holds.
    virtual bool selectAll() = 0;
    // Its top-level window, as xdotool names it.
    virtual QString windowId() = 0;
    // Where on the screen the middle of its field is: a click there gives the field the keyboard.
    virtual QPoint fieldCentre() { return windowGeometry(windowId()).center(); }
};

// orvella-test-window's multi-line field (Qt), perhaps with its event loop busy `busyMs` at a
// time from the start of the dictations on.
class QtTarget final : public Target
{
public:
    explicit QtTarget(int busyMs = 0) : busyMs_(busyMs) {}
    bool start(const QString &) override
    {
        return window_.start() && window_.focus(TestWindow::Text) && (busyMs_ == 0 || window_.busy(busyMs_));
    }
    bool focus() override { return window_.focus(TestWindow::Text); }
    QString text() override { return window_.text(TestWindow::Text); }
    bool setText(const QString &text) override { return window_.setText(TestWindow::Text, text); }
    bool selectAll() override { return window_.select(TestWindow::Text, 0, int(text().size())); }
    QString windowId() override { return window_.windowId(); }
    QPoint fieldCentre() override { return window_.centre(TestWindow::Text); }
    bool select(int start, int end) { return window_.select(TestWindow::Text, start, end - start); }
    // The window's other field, a line.
    bool focusLine() { return window_.focus(TestWindow::Line); }
    QString line() { return window_.text(TestWindow::Line); }
    bool setLine(const QString &text) { return window_.setText(TestWindow::Line, text); }
    // The cursor's place before character `offset`, on the screen.
    QPoint locate(int offset) { return window_.locate(offset); }

private:
    int busyMs_;
    TestWindow window_;
};

// A JSON string, as the test windows take texts on their standard input.
QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A GTK text view (tests/app/data/gtk_field.py --multiline), whose text it writes to a file;
// without `bridge`, GTK does not load its accessibility bridge (a program started so, or before
// the bus was there): the field is not on the accessibility bus. With `Gtk::Four`, GTK 4's
// (tests/app/data/gtk4_field.py), in a scrolled window as in an editor.
class GtkTarget final : public Target
{
public:
    enum class Gtk { Three, Four };
    explicit GtkTarget(bool bridge = true, Gtk version = Gtk::Three) : bridge_(bridge), version_(version) {}
    ~GtkTarget() override
    {
        process_.terminate();
        process_.waitForFinished();
    }
    bool start(const QString &folder) override
    {
        file_ = folder + u"/gtk-field.txt"_s;
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        if (!bridge_) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"NO_AT_BRIDGE"_s, u"1"_s);
            process_.setProcessEnvironment(env);
        }
        if (version_ == Gtk::Four)
            process_.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_GTK4_FIELD), file_});
        else
            process_.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_GTK_FIELD), u"--multiline"_s, file_});
        if (!process_.waitForStarted())
            return false;
        window_ = xdotoolSearch(version_ == Gtk::Four ? u"gtk4-field"_s : u"gtk-field"_s);
        return TestEnvironment::waitFor([&] { return QFile::exists(file_); }, kEventBound) && focus();
    }
    bool focus() override { return activate(window_); }
    QString text() override { return QString::fromUtf8(TestEnvironment::readFile(file_)); }
    bool setText(const QString &text) override
    {
        return process_.write("set " + jsonString(text) + '\n') > 0
               && TestEnvironment::waitFor([&] { return this->text() == text; }, kEventBound);
    }
    bool selectAll() override { return process_.write("selectall\n") > 0; }
    QString windowId() override { return window_; }
    // The text view's next selection change holds its main loop `ms` milliseconds (GTK 3), or
    // until the file `path` exists.
    bool stall(int ms) { return process_.write("stall " + QByteArray::number(ms) + '\n') > 0; }
    bool stallUntil(const QString &path) { return process_.write("stalluntil " + path.toUtf8() + '\n') > 0; }
    // GTK 3: the characters from `start` to `end` selected.
    bool select(int start, int end)
    {
        return process_.write("select " + QByteArray::number(start) + ' ' + QByteArray::number(end) + '\n') > 0;
    }
    // GTK 3: the cursor's place before character `offset`, on the screen; (-1, -1) unknown.
    QPoint locate(int offset)
    {
        const QString where = file_ + u".where"_s;
        QFile::remove(where);
        if (process_.write("locate " + QByteArray::number(offset) + '\n') <= 0
            || !TestEnvironment::waitFor([&] { return QFile::exists(where); }, kEventBound))
            return {-1, -1};
        const QList<QByteArray> told = TestEnvironment::readFile(where).split(' ');
        return told.size() == 2 ? QPoint(told[0].toInt(), told[1].toInt()) : QPoint(-1, -1);
    }

private:
    bool bridge_;
    Gtk version_;
    QProcess process_;
    QString file_;
    QString window_;
};

// A terminal running bash, whose line (readline's) F5 writes to a file; F6 empties the line.
// A selection is made with the mouse, as in any terminal: three clicks on the prompt's row.
class TerminalTarget final : public Target
{
public:
    enum class Kind { Xterm, LXTerminal };
    explicit TerminalTarget(Kind kind) : kind_(kind) {}
    ~TerminalTarget() override
    {
        process_.kill();
        process_.waitForFinished();
    }
    bool start(const QString &folder) override
    {
        line_ = folder + u"/line"_s;
        const QString rc = folder + u"/bashrc"_s;
        TestEnvironment::writeFile(rc, QStringLiteral("PS1='$ '\n"
                                                      "bind 'set enable-bracketed-paste on'\n"
                                                      "bind -x '\"\\e[15~\": printf \"%s\" \"$READLINE_LINE\" > %1.part; mv %1.part %1'\n"
                                                      "bind '\"\\e[17~\": kill-whole-line'\n")
                                           .arg(line_)
                                           .toUtf8());
        const QString title = u"orvella-terminal-%1"_s.arg(int(kind_));
        const QString shell = u"bash --noprofile --rcfile %1 -i"_s.arg(rc);
        if (kind_ == Kind::Xterm) {
            process_.start(u"xterm"_s, {u"-T"_s, title, u"-geometry"_s, u"80x10"_s, u"-e"_s, u"bash"_s, u"--noprofile"_s,
                                        u"--rcfile"_s, rc, u"-i"_s});
        } else {
            // The menu bar hidden, so that the first row of text is at the top of the window.
            TestEnvironment::writeFile(QDir::home().filePath(u".config/lxterminal/lxterminal.conf"_s),
                                       "[general]\nhidemenubar=true\nhidescrollbar=true\n");
            process_.start(u"lxterminal"_s, {u"--no-remote"_s, u"-t"_s, title, u"--geometry=80x10"_s, u"-e"_s, shell});
        }
        if (!process_.waitForStarted())
            return false;
        window_ = xdotoolSearch(title);
        // The shell is up once it answers F5.
        return focus() && TestEnvironment::waitFor([&] {
            QFile::remove(line_);
            PersonKeys::tap(u"F5"_s);
            return TestEnvironment::waitFor([&] { return QFile::exists(line_); }, 2s);
        }, kEventBound);
    }
    bool focus() override { return activate(window_); }
    QString windowId() override { return window_; }
    QString text() override
    {
        QFile::remove(line_);
        if (!PersonKeys::tap(u"F5"_s) || !TestEnvironment::waitFor([&] { return QFile::exists(line_); }, kEventBound))
            return u"<no answer from the shell>"_s;
        return QString::fromUtf8(TestEnvironment::readFile(line_));
    }
    bool setText(const QString &text) override
    {
        return PersonKeys::tap(u"F6"_s) && (text.isEmpty() || PersonKeys::type(text))
               && TestEnvironment::waitFor([&] { return this->text() == text; }, kEventBound);
    }
    bool selectAll() override
    {
        const QRect geometry = windowGeometry(window_);
        if (geometry.isEmpty())
            return false;
        const int width = geometry.width(), height = geometry.height();
        // The middle of the first of ten rows.
        return runTool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, window_, QString::number(width / 4),
                                      QString::number(height / 20), u"click"_s, u"--repeat"_s, u"3"_s,
                                      u"--delay"_s, u"120"_s, u"1"_s});
    }

private:
    Kind kind_;
    QProcess process_;
    QString line_;
    QString window_;
};

// The page a browser shows: one text area, focused at load. Its title tells the test what the
// area holds (percent-encoded, so that no title bar changes a character) and whether it has the
// keyboard; F6 empties it, F7 takes the focus from it to the page itself.
constexpr char kPage[] = R"(<!doctype html>
<meta charset="utf-8"><title>orvella-page</title>
<textarea id="area" autofocus style="width: 600px; height: 200px"></textarea>
<script>
const area = document.getElementById("area");
function show() {
  const focused = document.hasFocus() && document.activeElement === area;
  document.title = "orvella-page " + (focused ? "focused " : "away ") + encodeURIComponent(area.value);
}
area.addEventListener("input", show);
area.addEventListener("keydown", (event) => {
  if (event.key === "F6") { event.preventDefault(); area.value = ""; show(); }
  if (event.key === "F7") { event.preventDefault(); area.blur(); }
});
for (const name of ["focus", "blur"]) { area.addEventListener(name, show); window.addEventListener(name, show); }
show();
</script>
)";

// Firefox's settings for a profile of its own: no first-start pages or questions.
constexpr char kFirefoxSettings[] = R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.policy.firstRunURL", "");
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.auto", false);
)";

// A browser showing kPage from the test's folder, in a profile of its own there, with the
// desktop's accessibility switch on (as this program leaves it). Firefox then takes its page
// onto the accessibility bus; Chromium only with --force-renderer-accessibility (as a screen
// reader's start gives it), not as people start it. The browser and every process it starts
// are one process group, ended with the target.
class BrowserTarget final : public Target
{
public:
    enum class Browser { Chromium, ChromiumWithItsPageOnTheBus, Firefox };
    explicit BrowserTarget(Browser browser) : browser_(browser) {}
    ~BrowserTarget() override
    {
        if (pid_ <= 0)
            return;
        ::kill(-pid_t(pid_), SIGKILL);
        process_.waitForFinished();
        // The group's last processes (the zygote's children) go a moment after its leader. The
        // crash handlers left the group at their start; they end once the browser is gone.
        TestEnvironment::waitFor([&] { return ::kill(-pid_t(pid_), 0) != 0 && crashHandlers().isEmpty(); },
                                 kEventBound);
        for (const RecordedProcess &handler : crashHandlers())
            handler.signal(SIGKILL);
    }
    bool start(const QString &folder) override
    {
        if (!runTool(u"dbus-send"_s, {u"--session"_s, u"--print-reply"_s, u"--dest=org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                       u"org.freedesktop.DBus.Properties.Set"_s, u"string:org.a11y.Status"_s,
                                       u"string:IsEnabled"_s, u"variant:boolean:true"_s}))
            return false;
        const QString page = folder + u"/page.html"_s;
        TestEnvironment::writeFile(page, kPage);
        const QString profile = folder + u"/profile"_s;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setChildProcessModifier([] { ::setpgid(0, 0); });
        if (browser_ == Browser::Firefox) {
            TestEnvironment::writeFile(profile + u"/user.js"_s, kFirefoxSettings);
            process_.start(u"firefox-esr"_s,
                           {u"--no-remote"_s, u"--profile"_s, profile, QUrl::fromLocalFile(page).toString()});
        } else {
            QStringList arguments{u"--no-sandbox"_s,
                                  u"--no-first-run"_s,
                                  u"--no-default-browser-check"_s,
                                  u"--password-store=basic"_s,
                                  u"--disable-background-networking"_s,
                                  u"--disable-component-update"_s,
                                  u"--log-level=3"_s,
                                  u"--user-data-dir="_s + profile};
            if (browser_ == Browser::ChromiumWithItsPageOnTheBus)
                arguments << u"--force-renderer-accessibility"_s;
            process_.start(u"chromium"_s, arguments << QUrl::fromLocalFile(page).toString());
        }
        if (!process_.waitForStarted())
            return false;
        pid_ = process_.processId();
        // Searched again while it fails: xdotool gives up on a window that goes while it looks (the
        // last browser's, closing).
        TestEnvironment::waitFor([&] {
            QByteArray found;
            runTool(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^orvella-page "_s}, &found);
            window_ = QString::fromLatin1(found.trimmed()).section(u'\n', 0, 0);
            return !window_.isEmpty();
        }, kEventBound);
        return focus();
    }
    // The window active and the text area with the keyboard, as the page tells it.
    bool focus() override
    {
        return activate(window_) && TestEnvironment::waitFor([&] { return title().first == u"focused"; }, kEventBound);
    }
    QString text() override
    {
        const auto [state, value] = title();
        return state.isEmpty() ? u"<no page>"_s : QUrl::fromPercentEncoding(value.toLatin1());
    }
    bool setText(const QString &text) override
    {
        return PersonKeys::tap(u"F6"_s) && (text.isEmpty() || PersonKeys::type(text))
               && TestEnvironment::waitFor([&] { return this->text() == text; }, kEventBound);
    }
    bool selectAll() override { return false; }
    QString windowId() override { return window_; }
    // The user leaves the text area for the page itself: no field of the page has the focus.
    bool leaveTheField()
    {
        return PersonKeys::tap(u"F7"_s) && TestEnvironment::waitFor([&] { return title().first == u"away"; }, kEventBound);
    }

private:
    // Chromium's crash handlers that keep their reports in this test's home, as its browsers
    // started them.
    // Each recorded before its command line is read, and kept only if it still runs after: the
    // command line read is that process's.
    static QList<RecordedProcess> crashHandlers()
    {
        QList<RecordedProcess> found;
        const QByteArray database = "--database=" + QDir::homePath().toUtf8() + '/';
        for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
            bool number = false;
            const std::optional<RecordedProcess> process = RecordedProcess::of(pid_t(entry.toInt(&number)));
            if (!number || !process)
                continue;
            const QByteArray command = TestEnvironment::readFile(u"/proc/%1/cmdline"_s.arg(entry));
            if (command.startsWith("/usr/lib/chromium/chrome_crashpad_handler") && command.contains(database)
                && process->running())
                found << *process;
        }
        return found;
    }

    // What the page's title tells, as the window shows it ("orvella-page STATE VALUE - Chromium",
    // "… — Mozilla Firefox", the space before an empty value trimmed): whether the area has the
    // keyboard, and its text percent-encoded.
    std::pair<QString, QString> title()
    {
        QByteArray name;
        if (!runTool(u"xdotool"_s, {u"getwindowname"_s, window_}, &name))
            return {};
        const QString shown = QString::fromUtf8(name.trimmed());
        if (!shown.startsWith(u"orvella-page "_s))
            return {};
        const QStringList told = shown.mid(13).split(u' ');
        const bool value = told.size() > 1 && told.at(1) != u"-" && told.at(1) != u"\u2014";
        return {told.at(0), value ? told.at(1) : QString()};
    }

    Browser browser_;
    QProcess process_;
    qint64 pid_ = 0;
    QString window_;
};

struct TargetCase {
    const char *name;
    std::function<std::unique_ptr<Target>()> make;
    bool terminal = false;
    // Where the answer to an AI command on a selection goes: over the selection in a field;
    // at the prompt of a terminal whose accessibility says it takes text; on the answer card
    // in one that says nothing (xterm), where the line stays as it was.
    enum class Answer { Replaces, AtThePrompt, OnTheCard } answer = Answer::Replaces;
};

class DictationTargetsSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        RunningProgram::seedOnboardedGuest();
        Config &config = Config::shared();
        config.setPlaySounds(true);
        // The chime ends on 1047 Hz, far from the error sound's 880 and 660 Hz.
        config.setSoundScheme(u"chime"_s);
        // The transcript goes in as the service gives it, through the program's own stages.
        config.setSmartRewrite(false);
        config.saveInBackground();
        config.flush();
        speech = dir.filePath(u"speech.wav"_s);
        ASSERT_TRUE(runTool(u"espeak-ng"_s, {u"-w"_s, speech, u"one two three four"_s}));
    }
    void TearDown() override
    {
        Config::shared().setPlaySounds(false);
        Config::shared().setShowOverlay(true);
        Config::shared().setHotkey(u"ctrl_l"_s);
        Config::shared().saveInBackground();
        Config::shared().flush();
    }

    // With `accessibility`, as under a screen reader: the program's windows are on the bus.
    void startProgram(bool accessibility = false)
    {
        QProcessEnvironment env = RunningProgram::sessionEnvironment(accessibility);
        RunningProgram::pointServicesAt(env, service, backend);
        env.insert(u"GROQ_API_KEY"_s, u"test-groq-key"_s);
        // The correction window counts from the paste to the correction's transcription, which
        // on a busy machine takes longer than a user's.
        env.insert(u"ORVELLA_CORRECTION_WINDOW_MS"_s, QString::number(std::chrono::milliseconds(kEventBound).count()));
        ASSERT_TRUE(program.start(env));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << program.log().toStdString();
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Audio engine prepared"_s)) << program.log().toStdString();
        // Without a tray the main window opens in the welcome-back card's place.
        ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s));
    }

    // The hotkey the program listens to from now on ("option_r"), and whether it shows the pill
    // and plays its sounds: the program follows its settings file. Once it says it took the key.
    void chooseHotkey(const QString &name, const QString &label, bool pillAndSounds)
    {
        Config &config = Config::shared();
        const bool changed = config.hotkey() != name;
        const int changes = program.logCount(u"[Murmo] Hotkey changed to: "_s + label + u'\n');
        config.setHotkey(name);
        config.setShowOverlay(pillAndSounds);
        config.setPlaySounds(pillAndSounds);
        config.saveInBackground();
        config.flush();
        if (changed) {
            ASSERT_TRUE(TestEnvironment::waitFor([&] {
                return program.logCount(u"[Murmo] Hotkey changed to: "_s + label + u'\n') > changes;
            }, kEventBound)) << label.toStdString() << '\n' << program.log().right(3000).toStdString();
        }
    }

    // How the hotkey is held: which key, and what the user does late in the hold (true when
    // done), once its start has shown (the pill and the start sound, as the log's context line
    // follows them) and the speech has been played: two seconds and more after the press.
    struct Hold {
        QString key = u"Control_L"_s;
        std::function<bool()> late;
    };

    // One hold of the hotkey as a person holds it, the speech played meanwhile; with `command`
    // Space is tapped first (an AI command). The service answers `heard`. The sink's recording
    // starts once the speech is over, before the release, so that it holds the dictation's end.
    std::unique_ptr<SinkMonitorRecorder> dictate(const QString &heard, bool command = false)
    {
        return dictate(heard, command, Hold());
    }
    std::unique_ptr<SinkMonitorRecorder> dictate(const QString &heard, bool command, const Hold &hold)
    {
        const QByteArray body = QJsonDocument(QJsonObject{{u"text"_s, heard}}).toJson(QJsonDocument::Compact);
        service.reset();
        service.reply("POST", kTranscription, {.body = body.toStdString()});
        service.reply("POST", kChat,
                      {.body = R"({"choices":[{"message":{"role":"assistant","content":"A pair of shoes."}}]})"});
        const int commands = program.logCount(u"[Murmo] Switched to AI command mode"_s);
        // A press while the last dictation is still finishing is ignored, as the user sees (no
        // pill): the user presses again.
        const QString ignored = u"[Murmo] The last dictation is still being processed — press ignored"_s;
        bool recording = false;
        int contexts = 0;
        for (int attempt = 0; attempt < 20 && !recording; ++attempt) {
            const int recordings = program.logCount(u"[Murmo] Recording at"_s);
            const int ignores = program.logCount(ignored);
            contexts = program.logCount(u"[Murmo] Context: "_s);
            EXPECT_TRUE(PersonKeys::down(hold.key));
            EXPECT_TRUE(TestEnvironment::waitFor([&] {
                return program.logCount(u"[Murmo] Recording at"_s) > recordings || program.logCount(ignored) > ignores;
            }, kEventBound)) << program.log().toStdString();
            recording = program.logCount(u"[Murmo] Recording at"_s) > recordings;
            if (!recording) {
                EXPECT_TRUE(PersonKeys::up(hold.key));
            }
        }
        EXPECT_TRUE(recording);
        if (hold.late) {
            // The hold shows itself before the context that was read joins it.
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(u"[Murmo] Context: "_s) > contexts; },
                                                 kEventBound)) << program.log().right(3000).toStdString();
        }
        if (command) {
            PersonKeys::rest(300ms);
            EXPECT_TRUE(PersonKeys::tap(u"space"_s));
            EXPECT_TRUE(TestEnvironment::waitFor(
                [&] { return program.logCount(u"[Murmo] Switched to AI command mode"_s) > commands; }, kEventBound));
        }
        EXPECT_TRUE(runTool(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, speech}, nullptr, 30s));
        if (hold.late) {
            EXPECT_TRUE(hold.late());
        }
        auto sink = std::make_unique<SinkMonitorRecorder>(u"cell-%1"_s.arg(++cells));
        EXPECT_TRUE(sink->started());
        EXPECT_TRUE(PersonKeys::up(hold.key));
        return sink;
    }

    // `t`'s target started in `folder` and the program beside it; the target focused and the
    // user's text on the clipboard.
    void startBeside(const TargetCase &t, const QString &folder, std::unique_ptr<Target> &target)
    {
        target = t.make();
        ASSERT_TRUE(target->start(folder)) << t.name;
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(target->focus());
        ASSERT_NO_FATAL_FAILURE(xclipSet("the user's text"));
    }

    // Each of `heard` dictated (an AI command with `command`), the next once the log shows `end`;
    // then the target holds `after`, the last dictation ended with the end sound and the user's
    // text is back on the clipboard.
    void expectDictated(Target &target, const std::string &cell, const QStringList &heard, const QString &after,
                        bool command = false, const QString &end = kPasted)
    {
        std::unique_ptr<SinkMonitorRecorder> sink;
        for (const QString &said : heard) {
            const int ends = program.logCount(end);
            sink = dictate(said, command);
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(end) > ends; }, kEventBound))
                << cell << '\n' << program.log().right(3000).toStdString();
        }
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return target.text() == after; }, kEventBound))
            << cell << ": " << target.text().toStdString() << '\n' << program.log().right(3000).toStdString();
        expectTheEndSound(*sink, cell);
        EXPECT_TRUE(TestEnvironment::waitFor([] { return xclipGet() == "the user's text"; }, kEventBound))
            << cell << ": " << xclipGet().toStdString();
    }

    // What the sink played after the dictation: the end sound, however late the sound server
    // plays it, and no error sound.
    void expectTheEndSound(SinkMonitorRecorder &sink, const std::string &cell)
    {
        const SoundScheme chime = *SoundScheme::current();
        const double rate = SinkMonitorRecorder::rate;
        auto energy = [&](const std::vector<float> &s, double hz) { return powerAt(s, hz, rate) * double(s.size()); };
        const double endAlone = energy(Sounds::synthesize(chime.end, 0.015, chime.endVol), 1047);
        const double errorAlone = energy(Sounds::synthesize({{880, 0.08, ToneNote::WaveType::round},
                                                             {660, 0.12, ToneNote::WaveType::round}},
                                                            0.03, 0.25f),
                                         880);
        auto heard = [&](const std::vector<float> &s) {
            return std::pair{energy(s, 1047) / endAlone, energy(s, 880) / errorAlone};
        };
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            const auto [end, error] = heard(sink.samples());
            return end > 0.3 || error > 0.3;
        }, kEventBound)) << cell << ": no sound at all";
        // The rest of the sound, and whatever followed it.
        ASSERT_TRUE(sink.recordFor(0.5)) << cell;
        const auto [end, error] = heard(sink.stop());
        EXPECT_GT(end, 0.3) << cell << ": the end sound";
        EXPECT_LT(error, 0.05) << cell << ": no error sound";
    }

    QTemporaryDir dir;
    QString speech;
    FakeHttpServer service;
    FakeHttpServer backend;
    RunningProgram program;
    int cells = 0;
};

// Each target once, with the program started beside it; then every action into it.
TEST_F(DictationTargetsSessionTest, EveryKindOfTargetTakesEveryAction)
{
    const bool lxterminal = !QStandardPaths::findExecutable(u"lxterminal"_s).isEmpty();
    ASSERT_TRUE(lxterminal) << "scripts/install-deps --for test installs lxterminal";
    const TargetCase targets[] = {
        {"GTK field", [] { return std::make_unique<GtkTarget>(); }},
        {"Qt field", [] { return std::make_unique<QtTarget>(); }},
        {"xterm", [] { return std::make_unique<TerminalTarget>(TerminalTarget::Kind::Xterm); }, true,
         TargetCase::Answer::OnTheCard},
        {"LXTerminal (VTE)", [] { return std::make_unique<TerminalTarget>(TerminalTarget::Kind::LXTerminal); }, true,
         TargetCase::Answer::AtThePrompt},
        {"Qt field busy 100 ms at a time", [] { return std::make_unique<QtTarget>(100); }},
    };
    for (const TargetCase &t : targets) {
        SCOPED_TRACE(t.name);
        QTemporaryDir folder;
        std::unique_ptr<Target> target;
        ASSERT_NO_FATAL_FAILURE(startBeside(t, folder.path(), target));

        // Each action: what the field holds before, what is said, and what it holds after.
        struct Action {
            const char *name;
            QString before;
            QStringList heard; // one dictation each; the last one is checked with its sound
            bool command = false;
            QString after;
        };
        const QString answered = t.answer == TargetCase::Answer::Replaces      ? u"A pair of shoes."_s
                                 : t.answer == TargetCase::Answer::AtThePrompt ? u"Pair of shoesA pair of shoes."_s
                                                                               : u"Pair of shoes"_s;
        const Action actions[] = {
            // In a field the text before the cursor is read: the dictation goes on the sentence.
            // A terminal's line is not readable: it starts empty.
            {"plain dictation", t.terminal ? QString() : u"Earlier"_s, {u"the hidden check"_s}, false,
             t.terminal ? u"The hidden check"_s : u"Earlier the hidden check"_s},
            {"text beyond ASCII", {}, {u"Grüße aus Köln, café Ωmega ✓"_s}, false, u"Grüße aus Köln, café Ωmega ✓"_s},
            {"a spoken new line", {}, {u"first line new line second line"_s}, false, u"First line\nSecond line"_s},
            {"a spoken correction", {}, {u"buy a pair."_s, u"I meant pear."_s}, false, u"Buy a pear."_s},
            {"an AI command on a selection", u"Pair of shoes"_s, {u"make it a sentence"_s}, true, answered},
        };
        for (const Action &a : actions) {
            const std::string cell = std::string(t.name) + ", " + a.name;
            ASSERT_TRUE(target->setText(a.before)) << cell;
            if (a.command) {
                ASSERT_TRUE(target->selectAll()) << cell;
            }
            // Each dictation ends in a paste, but for an answer shown on the card. The next
            // dictation (the correction) and the reading of a terminal's line (a key press, which
            // a dictation under way would take for the user's typing) wait for that end.
            const bool onTheCard = a.command && t.answer == TargetCase::Answer::OnTheCard;
            const QString end = onTheCard ? u"[Murmo] AICommand: "_s : kPasted;
            expectDictated(*target, cell, a.heard, a.after, a.command, end);
        }
        EXPECT_TRUE(program.stop()) << t.name;
    }
}

} // namespace

namespace {

// C0 and C1 control characters, which no line of the log may hold.
bool holdsControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7f && u <= 0x9f))
            return true;
    }
    return false;
}

} // namespace

// A spoken correction next to characters of several code points (a Devanagari conjunct, a flag),
// which Qt, GTK's cursor and readline's BackSpace count differently: in a GTK 3 field, a GTK 4
// one (whose widgets below the window do not say they are showing) and in bash in xterm it
// replaces exactly what it corrects, with the end sound. A recogniser's reply that
// holds control characters (an escape sequence, the end of a bracketed paste, ^C) reaches
// neither the log nor the clipboard nor the target; its lone CR is a line break.
TEST_F(DictationTargetsSessionTest, CorrectionsBesideCharactersOfSeveralCodePointsAndControlCharacters)
{
    const TargetCase targets[] = {
        {"GTK field", [] { return std::make_unique<GtkTarget>(); }},
        {"GTK 4 field", [] { return std::make_unique<GtkTarget>(true, GtkTarget::Gtk::Four); }},
        {"xterm", [] { return std::make_unique<TerminalTarget>(TerminalTarget::Kind::Xterm); }, true},
    };
    for (const TargetCase &t : targets) {
        SCOPED_TRACE(t.name);
        QTemporaryDir folder;
        std::unique_ptr<Target> target;
        ASSERT_NO_FATAL_FAILURE(startBeside(t, folder.path(), target));

        const struct {
            const char *name;
            QStringList heard; // one dictation each
            QString after;
        } actions[] = {
            {"a Devanagari word corrected", {u"I would like नमस्ते."_s, u"I meant hello."_s}, u"I would like hello."_s},
            {"the word before a flag corrected", {u"I like the 🇫🇷"_s, u"I meant Paris."_s}, u"I like Paris 🇫🇷"_s},
            // Names that do not sound alike: no vocabulary rule is learned that would change the
            // next target's first dictation.
            {"a word after Devanagari and a flag corrected", {u"नमस्ते 🇫🇷 Brenda."_s, u"I meant Katie."_s},
             u"नमस्ते 🇫🇷 Katie."_s},
            {"control characters in the recogniser's reply",
             {u"echo one\u001b[201~\r\u0003 two\u0007\u009b2~ three\r\n"_s}, u"Echo one[201~\n Two2~ three"_s},
        };
        for (const auto &a : actions) {
            const std::string cell = std::string(t.name) + ", " + a.name;
            ASSERT_TRUE(target->setText(QString())) << cell;
            expectDictated(*target, cell, a.heard, a.after);
        }
        // What the clipboard held for the paste is logged: the reply without its controls, the
        // lone CR a line break, written as "\n" in the log's one line.
        EXPECT_TRUE(program.log().contains(u"[Murmo] Clipboard set to: Echo one[201~\\n Two2~ three..."_s))
            << program.log().right(3000).toStdString();
        EXPECT_FALSE(holdsControlCharacters(program.log())) << program.log().right(3000).toStdString();
        EXPECT_TRUE(program.stop()) << t.name;
    }
}

// A correction that the program cannot make exactly in a field whose selection it cannot read
// (a GTK field without the accessibility bridge; "नमस्कार" ends in characters that toolkits
// step over differently) is refused and leaves the text as it was, with nothing selected: the
// next dictation goes on after it and deletes nothing.
TEST_F(DictationTargetsSessionTest, ARefusedCorrectionLeavesTheTextAsItWas)
{
    const TargetCase t{"GTK field without the bridge", [] { return std::make_unique<GtkTarget>(false); }};
    QTemporaryDir folder;
    std::unique_ptr<Target> target;
    ASSERT_NO_FATAL_FAILURE(startBeside(t, folder.path(), target));
    ASSERT_TRUE(target->setText(QString()));
    const QString before = u"The greeting is नमस्कार."_s;
    expectDictated(*target, "the dictation", {before}, before);

    const QString refused = u"[Murmo] ERROR: Correction not applied"_s;
    const int refusals = program.logCount(refused);
    dictate(u"I meant नमस्ते."_s);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(refused) > refusals; }, kEventBound))
        << program.log().right(3000).toStdString();
    EXPECT_FALSE(program.log().contains(u"[Murmo] Voice correction"_s)) << "nothing changed, nothing learned";

    expectDictated(*target, "the next dictation", {u"This is a test."_s}, before + u" This is a test."_s);
    EXPECT_TRUE(program.stop());
}

// A browser whose page has the focus, but none of its fields, takes a paste and drops it. Where
// the page tells its focus on the accessibility bus (Firefox; Chromium started for a screen
// reader), the words are not pasted there: they wait on the clipboard, and the card says so.
TEST_F(DictationTargetsSessionTest, APageWithNoFieldFocusedGetsNoPasteAndTheCardSaysSo)
{
    using Browser = BrowserTarget::Browser;
    for (const Browser browser : {Browser::ChromiumWithItsPageOnTheBus, Browser::Firefox}) {
        const char *name = browser == Browser::Firefox ? "Firefox ESR" : "Chromium, its page on the bus";
        SCOPED_TRACE(name);
        QTemporaryDir folder;
        std::unique_ptr<Target> target;
        ASSERT_NO_FATAL_FAILURE(
            startBeside({name, [browser] { return std::make_unique<BrowserTarget>(browser); }}, folder.path(), target));
        ASSERT_TRUE(static_cast<BrowserTarget &>(*target).leaveTheField());
        const QString kept = u"[Murmo] ERROR: Not pasted: the focus is on a page, in none of its fields"_s;
        dictate(u"Words for the page."_s);
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(kept) == 1; }, kEventBound))
            << program.log().right(3000).toStdString();
        EXPECT_TRUE(RunningProgram::waitForWindow(u"Orvella answer"_s, kEventBound)) << "the card";
        EXPECT_EQ(xclipGet(), "Words for the page.");
        EXPECT_FALSE(program.log().contains(kPasted)) << program.log().right(3000).toStdString();
        EXPECT_EQ(target->text(), QString());
        EXPECT_TRUE(program.stop()) << name;
    }
}

// A spoken correction after the user went on, to another editor or typing in the same field,
// changes nothing anywhere: the correction takes back the end of the last dictation by its
// length, which is no longer what stands before the cursor. The card says so.
TEST_F(DictationTargetsSessionTest, ACorrectionAfterTheUserWentOnChangesNothing)
{
    const TargetCase gtk{"GTK field", [] { return std::make_unique<GtkTarget>(); }};
    QTemporaryDir folder;
    std::unique_ptr<Target> target;
    ASSERT_NO_FATAL_FAILURE(startBeside(gtk, folder.path(), target));
    QtTarget editor; // another editor beside it
    ASSERT_TRUE(editor.start(folder.path()));
    ASSERT_TRUE(editor.setText(u"The fruit is a pair. Then more"_s));
    const QString said = u"The fruit is a pair."_s;
    const struct {
        const char *name;
        std::function<bool()> goOn; // what the user does between the dictation and the correction
        QString after;              // what the dictation's field holds then, and keeps
    } cases[] = {
        {"another editor focused", [&] { return editor.focus(); }, said},
        {"a word typed after it", [&] { return PersonKeys::type(u" ok"_s); }, said + u" ok"_s},
    };
    const QString refused = u"[Murmo] ERROR: Correction not applied"_s;
    for (const auto &c : cases) {
        ASSERT_TRUE(target->focus()) << c.name;
        ASSERT_TRUE(target->setText(QString())) << c.name;
        const int ends = program.logCount(kPasted);
        dictate(said);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(kPasted) > ends; }, kEventBound))
            << c.name << '\n' << program.log().right(3000).toStdString();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return target->text() == said; }, kEventBound))
            << c.name << ": " << target->text().toStdString();
        ASSERT_TRUE(c.goOn()) << c.name;
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return target->text() == c.after; }, kEventBound))
            << c.name << ": " << target->text().toStdString();

        const int refusals = program.logCount(refused);
        dictate(u"I meant pear."_s);
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(refused) > refusals; }, kEventBound))
            << c.name << '\n' << program.log().right(3000).toStdString();
        EXPECT_TRUE(RunningProgram::waitForWindow(u"Orvella answer"_s, kEventBound)) << c.name << ": the card";
        EXPECT_EQ(target->text(), c.after) << c.name;
        EXPECT_EQ(editor.text(), u"The fruit is a pair. Then more"_s) << c.name;
        EXPECT_EQ(program.logCount(kPasted), ends + 1) << c.name << ": nothing pasted for the correction";
    }
    EXPECT_FALSE(program.log().contains(u"[Murmo] Voice correction:"_s)) << "nothing changed, nothing learned";
    EXPECT_TRUE(program.stop());
}

// A clipboard manager beside the target, which reads every new copy and takes the clipboard over
// with it (as those that keep a copy alive after its owner quits do), takes nothing from a
// dictation: in each kind of target (a browser too) the paste and a spoken correction are
// delivered with the end sound, nothing is reported as not taken, and the user's clipboard comes
// back (the manager holds it again).
TEST_F(DictationTargetsSessionTest, AClipboardManagerBesideTheTargetTakesNothingAway)
{
    const TargetCase targets[] = {
        {"GTK field", [] { return std::make_unique<GtkTarget>(); }},
        {"GTK 4 field", [] { return std::make_unique<GtkTarget>(true, GtkTarget::Gtk::Four); }},
        {"Qt field", [] { return std::make_unique<QtTarget>(); }},
        {"LXTerminal (VTE)", [] { return std::make_unique<TerminalTarget>(TerminalTarget::Kind::LXTerminal); }, true},
        // It drops a paste whose clipboard changes owner while it pastes.
        {"Chromium", [] { return std::make_unique<BrowserTarget>(BrowserTarget::Browser::Chromium); }},
    };
    for (const TargetCase &t : targets) {
        SCOPED_TRACE(t.name);
        QTemporaryDir folder;
        std::unique_ptr<Target> target;
        ASSERT_NO_FATAL_FAILURE(startBeside(t, folder.path(), target));
        ClipboardOwner manager(ClipboardOwner::Kind::KeepsEveryCopy, "the user's text");
        ASSERT_TRUE(manager.owns());
        ASSERT_TRUE(target->setText(QString()));
        expectDictated(*target, t.name, {u"buy a pair."_s, u"I meant pear."_s}, u"Buy a pear."_s);
        EXPECT_GT(manager.takeovers(), 0) << "the manager kept the copies";
        EXPECT_FALSE(program.log().contains(u"Paste not taken"_s)) << program.log().right(3000).toStdString();
        EXPECT_TRUE(program.stop()) << t.name;
    }
}

// A field whose program stops answering while the correction reads its selection back (busy: a
// loaded machine, a long repaint), from the first Shift+Left on: one that answers again within
// twice a read's bound (AtspiFocus::readBudgetMs) is asked again and takes the correction
// exactly; one that stays silent past that is refused after it, however long it stays so, and
// once it runs again its text is as it was, with nothing selected: the next dictation goes on
// after it.
TEST_F(DictationTargetsSessionTest, AFieldThatAnswersLateTakesTheCorrectionAndOneSilentIsRefused)
{
    GtkTarget *field = nullptr;
    const TargetCase t{"GTK field", [&field]() -> std::unique_ptr<Target> {
        auto made = std::make_unique<GtkTarget>();
        field = made.get();
        return made;
    }};
    QTemporaryDir folder;
    std::unique_ptr<Target> target;
    ASSERT_NO_FATAL_FAILURE(startBeside(t, folder.path(), target));
    // Characters that toolkits step over differently: selected one key at a time, each read back.
    const QString said = u"The greeting is नमस्कार."_s;
    const QString refused = u"[Murmo] ERROR: Correction not applied"_s;
    const QString resume = folder.filePath(u"resume"_s);

    // Past a whole read's bound, and back.
    ASSERT_TRUE(target->setText(QString()));
    expectDictated(*target, "the dictation", {said}, said);
    ASSERT_TRUE(field->stall(4500));
    expectDictated(*target, "a correction answered late", {u"I meant नमस्ते."_s}, u"The greeting is नमस्ते."_s);
    EXPECT_EQ(program.logCount(refused), 0) << program.log().right(3000).toStdString();

    // Silent until the correction has been refused: the only wait for the bound itself.
    ASSERT_TRUE(target->setText(QString()));
    expectDictated(*target, "the dictation", {said}, said);
    ASSERT_TRUE(field->stallUntil(resume));
    dictate(u"I meant नमस्ते."_s);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(refused) == 1; }, kEventBound))
        << program.log().right(3000).toStdString();
    EXPECT_TRUE(program.log().contains(u"its selection could not be read back; the text was left as it was"_s))
        << program.log().right(3000).toStdString();
    TestEnvironment::writeFile(resume, "");
    expectDictated(*target, "the next dictation", {u"This is a test."_s}, said + u" This is a test."_s);
    EXPECT_TRUE(program.stop());
}

// What a careful editor writes for the sentences people dictate most, as a GTK field holds it: a
// number that begins a sentence keeps no capital for the word after it, and a spoken closing
// quote or parenthesis keeps the mark spoken after it and a space before the next word.
TEST_F(DictationTargetsSessionTest, NumbersAndSpokenClosersReadAsAnEditorWritesThem)
{
    const TargetCase gtk{"GTK field", [] { return std::make_unique<GtkTarget>(); }};
    QTemporaryDir folder;
    std::unique_ptr<Target> target;
    ASSERT_NO_FATAL_FAILURE(startBeside(gtk, folder.path(), target));
    const struct {
        QString heard;
        QString after;
    } dictations[] = {
        {u"it was fine. 3 people came"_s, u"It was fine. 3 people came"_s},
        {u"see p. 12 for details"_s, u"See p. 12 for details"_s},
        {u"she said open quote hello comma world close quote and left"_s, u"She said \"hello, world\" and left"_s},
        {u"open quote hello close quote comma she said"_s, u"\"Hello\", she said"_s},
        {u"open paren see above close paren period next"_s, u"(See above). Next"_s},
        {u"the query took 200 ms period the cache helped"_s, u"The query took 200 ms. The cache helped"_s},
    };
    for (const auto &d : dictations) {
        const std::string cell = d.heard.toStdString();
        ASSERT_TRUE(target->setText(QString())) << cell;
        expectDictated(*target, cell, {d.heard}, d.after);
    }
    EXPECT_TRUE(program.stop());
}

// "I meant <Name>" after a dictation that wrote the name in lower case beside a word that rhymes
// with it gives the name its capital and leaves the rhyme as it was, in a GTK field and in bash
// in xterm, with the end sound.
TEST_F(DictationTargetsSessionTest, ACorrectedNameTakesItsCapitalNotTheWordThatRhymes)
{
    const TargetCase targets[] = {
        {"GTK field", [] { return std::make_unique<GtkTarget>(); }},
        {"xterm", [] { return std::make_unique<TerminalTarget>(TerminalTarget::Kind::Xterm); }, true},
    };
    for (const TargetCase &t : targets) {
        SCOPED_TRACE(t.name);
        QTemporaryDir folder;
        std::unique_ptr<Target> target;
        ASSERT_NO_FATAL_FAILURE(startBeside(t, folder.path(), target));
        ASSERT_TRUE(target->setText(QString())) << t.name;
        expectDictated(*target, std::string(t.name) + ", the name corrected", {u"I like mike"_s, u"I meant Mike."_s},
                       u"I like Mike"_s);
        EXPECT_TRUE(program.log().contains(u"[Murmo] Voice correction: 'I like mike' → 'I like Mike'"_s))
            << program.log().right(3000).toStdString();
        EXPECT_TRUE(program.stop()) << t.name;
    }
}

// A spoken correction in a browser's text area: in Chromium with its page on the accessibility
// bus (its selection read as it tells its text: its offsets skip each flag or emoji before them),
// as people start it (not on the bus: selected one Shift+Left a character, as it steps), and in
// Firefox (whose text holds U+FEFF after each flag or emoji): an ASCII word, a Devanagari word
// and a word before a flag are replaced exactly, with the end sound.
TEST_F(DictationTargetsSessionTest, CorrectionsInABrowsersTextArea)
{
    using Browser = BrowserTarget::Browser;
    for (const QString &browser : {u"chromium"_s, u"firefox-esr"_s})
        ASSERT_FALSE(QStandardPaths::findExecutable(browser).isEmpty())
            << "scripts/install-deps --for test installs " << browser.toStdString();
    const struct {
        const char *name;
        Browser browser;
        bool onTheBus; // its selection is read
    } browsers[] = {
        {"Chromium, its page on the accessibility bus", Browser::ChromiumWithItsPageOnTheBus, true},
        {"Chromium as people start it", Browser::Chromium, false},
        {"Firefox ESR", Browser::Firefox, true},
    };
    const QString byTheCount = u"cannot be read back"_s;
    for (const auto &b : browsers) {
        SCOPED_TRACE(b.name);
        // What one browser's corrections taught is not the next one's to use.
        QFile::remove(DataFolder::filePath(u"vocabulary2.json"_s));
        QTemporaryDir folder;
        std::unique_ptr<Target> target;
        const Browser browser = b.browser;
        ASSERT_NO_FATAL_FAILURE(
            startBeside({b.name, [browser] { return std::make_unique<BrowserTarget>(browser); }}, folder.path(), target));
        const struct {
            const char *name;
            QString said; // as the field holds it
            QString correction;
            QString after;
            bool offsets = false; // only where the selection is read by its offsets
        } cells[] = {
            {"an ASCII word", u"Buy a pair."_s, u"I meant pear."_s, u"Buy a pear."_s},
            {"a Devanagari word", u"The greeting is नमस्कार."_s, u"I meant नमस्ते."_s, u"The greeting is नमस्ते."_s},
            {"the word before a flag", u"We met in Rome 🇮🇹."_s, u"I meant Milan."_s, u"We met in Milan 🇮🇹."_s},
            {"a Devanagari word after a flag", u"🇮🇳 The greeting is नमस्कार."_s, u"I meant नमस्ते."_s,
             u"🇮🇳 The greeting is नमस्ते."_s, true},
        };
        int corrections = 0;
        for (const auto &c : cells) {
            if (c.offsets && b.browser != Browser::ChromiumWithItsPageOnTheBus)
                continue;
            ++corrections;
            const std::string cell = std::string(b.name) + ", " + c.name;
            ASSERT_TRUE(target->setText(QString())) << cell << ": " << target->text().toStdString();
            const int ends = program.logCount(kPasted);
            dictate(c.said);
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(kPasted) > ends; }, kEventBound))
                << cell << '\n' << program.log().right(3000).toStdString();
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return target->text() == c.said; }, kEventBound))
                << cell << ": " << target->text().toStdString();
            const int counted = program.logCount(byTheCount);
            expectDictated(*target, cell, {c.correction}, c.after);
            // The count would select these characters too: the cell proves the read only so.
            if (c.offsets)
                EXPECT_EQ(program.logCount(byTheCount), counted)
                    << cell << ": selected by the count, not read\n" << program.log().right(3000).toStdString();
        }
        // Where the page is on the bus its selection is read, not counted; a page that did not
        // answer one read in time (a loaded machine) is counted that once, as people's is.
        if (b.onTheBus)
            EXPECT_LT(program.logCount(byTheCount), corrections) << program.log().right(3000).toStdString();
        else
            EXPECT_GT(program.logCount(byTheCount), 0) << program.log().right(3000).toStdString();
        EXPECT_TRUE(program.stop()) << b.name;
    }
}

namespace {

bool moveWindow(const QString &windowId, int x, int y)
{
    return runTool(u"xdotool"_s, {u"windowmove"_s, u"--sync"_s, windowId, QString::number(x), QString::number(y)});
}

} // namespace

// A click into the field to type in, or one notch of the wheel on the page being read, late in
// a dictation whose start has shown (the pill, the start sound): no shortcut. The dictation goes
// on and is typed, into the field the click gave the keyboard. With every hotkey of the picker,
// into GTK 3 and 4, Qt and a terminal, the pill and the sounds on and off.
TEST_F(DictationTargetsSessionTest, AClickOrAWheelNotchLateInADictationLeavesItGoing)
{
    OneDesktop desktop; // Right Alt with the wheel changes no desktop
    ASSERT_TRUE(desktop.done());
    QTemporaryDir folder;
    // Side by side, so that a click at one's field lands there whichever window is on top.
    enum { Gtk3, Gtk4, QtWidgets, Xterm };
    auto qtOwn = std::make_unique<QtTarget>();
    QtTarget &qt = *qtOwn;
    std::unique_ptr<Target> targets[] = {std::make_unique<GtkTarget>(),
                                         std::make_unique<GtkTarget>(true, GtkTarget::Gtk::Four), std::move(qtOwn),
                                         std::make_unique<TerminalTarget>(TerminalTarget::Kind::Xterm)};
    const QPoint places[] = {{10, 30}, {10, 250}, {700, 30}, {700, 450}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(QDir(folder.path()).mkpath(QString::number(i)));
        ASSERT_TRUE(targets[i]->start(folder.filePath(QString::number(i)))) << i;
        ASSERT_TRUE(moveWindow(targets[i]->windowId(), places[i].x(), places[i].y())) << i;
    }
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(xclipSet("the user's text"));

    enum class Pointer { Click, Wheel };
    // Openbox takes Alt+click for itself (the window under the pointer is focused, the click goes
    // no further), so Right Alt's click goes to a window of one field.
    const struct {
        const char *hotkey;
        QString key;
        QString label;
        Pointer pointer;
        int target;
        bool pillAndSounds;
    } rows[] = {
        {"ctrl_l", u"Control_L"_s, u"Left Control"_s, Pointer::Click, QtWidgets, true},
        {"ctrl_l", u"Control_L"_s, u"Left Control"_s, Pointer::Wheel, Gtk3, true},
        {"option_r", u"Alt_R"_s, u"Right Alt"_s, Pointer::Click, Gtk3, true},
        {"option_r", u"Alt_R"_s, u"Right Alt"_s, Pointer::Wheel, QtWidgets, true},
        {"shift_l", u"Shift_L"_s, u"Left Shift"_s, Pointer::Click, Gtk4, false},
        {"cmd_l", u"Super_L"_s, u"Left Super"_s, Pointer::Wheel, Xterm, false},
        {"cmd_l", u"Super_L"_s, u"Left Super"_s, Pointer::Click, QtWidgets, false},
        {"shift_l", u"Shift_L"_s, u"Left Shift"_s, Pointer::Click, Xterm, true},
    };
    const char *targetNames[] = {"GTK 3", "GTK 4", "Qt", "xterm"};
    const QString chord = u"[Murmo] Chord detected"_s;
    for (const auto &row : rows) {
        const bool click = row.pointer == Pointer::Click;
        const std::string cell = row.label.toStdString() + (click ? ", a click into " : ", a wheel notch over ")
                                 + targetNames[row.target] + (row.pillAndSounds ? ", pill and sounds on" : ", pill and sounds off");
        SCOPED_TRACE(cell);
        ASSERT_NO_FATAL_FAILURE(chooseHotkey(QString::fromLatin1(row.hotkey), row.label, row.pillAndSounds));
        Target &target = *targets[row.target];
        ASSERT_TRUE(target.focus()); // on top where the pointer goes
        ASSERT_TRUE(target.setText(QString()));
        // The Qt window's click goes from its line to its text field.
        const bool fromTheLine = click && row.target == QtWidgets;
        if (fromTheLine) {
            ASSERT_TRUE(qt.setLine(QString()));
            ASSERT_TRUE(qt.focusLine());
        }
        const QPoint at = target.fieldCentre();
        const int pasted = program.logCount(kPasted);
        const int chords = program.logCount(chord);
        const auto late = [&] { return click ? PersonKeys::click(at.x(), at.y()) : PersonKeys::wheel(at.x(), at.y()); };
        std::unique_ptr<SinkMonitorRecorder> sink = dictate(u"Hello there."_s, false, {row.key, late});
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            return program.logCount(kPasted) > pasted || program.logCount(chord) > chords;
        }, kEventBound)) << program.log().right(3000).toStdString();
        EXPECT_EQ(program.logCount(chord), chords) << program.log().right(3000).toStdString();
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return target.text() == u"Hello there."_s; }, kEventBound))
            << target.text().toStdString() << '\n' << program.log().right(3000).toStdString();
        if (fromTheLine) {
            EXPECT_EQ(qt.line(), QString());
        }
        if (row.pillAndSounds)
            expectTheEndSound(*sink, cell);
        else
            sink->stop();
    }
    EXPECT_TRUE(program.stop());
}

// Control pressed during a drag makes the drop a copy (in editors and file managers): that hold
// is the shortcut, whoever talks meanwhile, and nothing of the room's speech is typed at the
// drop. A GTK 3 field (gedit's toolkit) and a Qt one, Control let go 0.3 s and 0.8 s after the
// drop; the button is down from before the press until before the release.
TEST_F(DictationTargetsSessionTest, ControlPressedDuringADragTypesNothingAtTheDrop)
{
    const QString talk = dir.filePath(u"talk.wav"_s);
    ASSERT_TRUE(runTool(u"espeak-ng"_s, {u"-w"_s, talk, u"hello there, how are you today, this is someone talking in the room"_s}));
    QTemporaryDir folder;
    GtkTarget gtk;
    QtTarget qt;
    ASSERT_TRUE(QDir(folder.path()).mkpath(u"gtk"_s));
    ASSERT_TRUE(gtk.start(folder.filePath(u"gtk"_s)));
    ASSERT_TRUE(qt.start(folder.path()));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(xclipSet("the user's text"));
    service.reply("POST", kTranscription, {.body = R"({"text":"Hello there."})"});

    const struct {
        const char *name;
        Target *target;
        std::function<bool(int, int)> select;
        std::function<QPoint(int)> locate;
        int letGoMs;
    } rows[] = {
        {"GTK 3", &gtk, [&](int start, int end) { return gtk.select(start, end); }, [&](int offset) { return gtk.locate(offset); },
         300},
        {"Qt", &qt, [&](int start, int end) { return qt.select(start, end); }, [&](int offset) { return qt.locate(offset); },
         800},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Target &target = *row.target;
        ASSERT_TRUE(target.focus());
        ASSERT_TRUE(target.setText(u"alpha beta gamma"_s));
        ASSERT_TRUE(row.select(6, 10)); // "beta"
        const QPoint from = row.locate(8);
        const QPoint end = row.locate(16);
        ASSERT_GE(from.x(), 0);
        ASSERT_GE(end.x(), 0);
        const QPoint to = end + QPoint(30, 0); // past the end of the line

        // Someone talks in the room, heard on the session's speakers (the microphone's source).
        QProcess talking;
        talking.start(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, talk});
        SinkMonitorRecorder heard(u"talk"_s);
        ASSERT_TRUE(heard.started());
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            for (const float sample : heard.samples())
                if (std::abs(sample) > 0.05f)
                    return true;
            return false;
        }, kEventBound)) << "the talk is not heard";
        const int pasted = program.logCount(kPasted);
        const int shortcuts = program.logCount(u"[Murmo] Chord detected — cancelling recording silently"_s);
        const QPoint half = (from + to) / 2;
        ASSERT_TRUE(PersonKeys::run({u"move"_s, QString::number(from.x()), QString::number(from.y()), u"button-down"_s,
                                     u"1"_s, u"wait"_s, u"150"_s, u"glide"_s, QString::number(half.x()),
                                     QString::number(half.y()), u"down"_s, u"Control_L"_s, u"glide"_s,
                                     QString::number(to.x()), QString::number(to.y()), u"wait"_s, u"200"_s,
                                     u"button-up"_s, u"1"_s, u"wait"_s, QString::number(row.letGoMs), u"up"_s,
                                     u"Control_L"_s}));
        // The hold is a shortcut, or a dictation that ends in a paste.
        const QString shortcut = u"[Murmo] Chord detected — cancelling recording silently"_s;
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            return program.logCount(shortcut) > shortcuts || program.logCount(kPasted) > pasted;
        }, kEventBound)) << program.log().right(3000).toStdString();
        EXPECT_EQ(program.logCount(u"[Murmo] Chord detected (hotkey pressed while pointer button 1 was down)"_s),
                  shortcuts + 1) << program.log().right(3000).toStdString();
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return target.text() == u"alpha beta gammabeta"_s; }, kEventBound))
            << target.text().toStdString();
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return talking.state() == QProcess::NotRunning; }, kEventBound));
        heard.stop();
        // The next dictation is typed, and it is the first since the drag: the hold typed nothing
        // after the copy either.
        ASSERT_TRUE(target.setText(QString()));
        expectDictated(target, row.name, {u"Hello there."_s}, u"Hello there."_s);
        EXPECT_EQ(program.logCount(kPasted), pasted + 1) << program.log().right(3000).toStdString();
    }
    EXPECT_TRUE(program.stop());
}

// A key other than Space pressed with the hotkey ends the recording, whenever it comes; nothing
// is sent or typed. Before the start has shown it was a shortcut, whoever talks in the room: no
// sign at all. After the start sound and the pill, words said into the dictation are lost, and
// the card says so, with the pill off too, with the error sound when sounds are on. A slow
// shortcut after the start, in silence (the key held, a pause, then the letter), lost nothing:
// the pill goes, no card, no error sound, and the start sound the microphone heard back from the
// speakers is no speech. Left Control and Right Alt, into a GTK 3 field (which types no letter
// pressed with Alt).
TEST_F(DictationTargetsSessionTest, AKeyPressedWithTheHotkeyTellsOfTheWordsItDropped)
{
    // Someone talking in the room, at a voice's level and pitch, far from the sounds' notes.
    constexpr int voiceRate = 48000;
    std::vector<float> voice(std::size_t(voiceRate) * 3);
    for (std::size_t i = 0; i < voice.size(); ++i)
        voice[i] = 0.1f * float(std::sin(2 * M_PI * 200.0 * double(i) / voiceRate));
    const QString talk = dir.filePath(u"talk.wav"_s);
    ASSERT_EQ(WavFile::writeMonoFloat(voice, talk, voiceRate), QString());
    QTemporaryDir folder;
    GtkTarget field;
    ASSERT_TRUE(field.start(folder.path()));
    ASSERT_NO_FATAL_FAILURE(startProgram(true)); // the card is read on the bus
    ASSERT_NO_FATAL_FAILURE(xclipSet("the user's text"));

    // How loud the error sound and the start sound are, each alone, at their first notes.
    const SoundScheme chime = *SoundScheme::current();
    const double rate = SinkMonitorRecorder::rate;
    const auto energy = [&](const std::vector<float> &s, double hz) { return powerAt(s, hz, rate) * double(s.size()); };
    const double errorAlone = energy(Sounds::synthesize({{880, 0.08, ToneNote::WaveType::round},
                                                         {660, 0.12, ToneNote::WaveType::round}},
                                                        0.03, 0.25f),
                                     880);
    const double startAlone = energy(Sounds::synthesize(chime.start, 0.02, chime.startVol), 1047);
    const auto from = [](const std::vector<float> &s, std::size_t at) {
        return std::vector<float>(s.begin() + std::ptrdiff_t(std::min(at, s.size())), s.end());
    };

    enum class Key { BeforeTheStart, AfterTheStart };
    const struct {
        const char *name;
        const char *hotkey;
        QString key;
        QString label;
        Key when;
        bool words;
        bool pillAndSounds;
    } rows[] = {
        {"Left Control, a slow shortcut in silence", "ctrl_l", u"Control_L"_s, u"Left Control"_s, Key::AfterTheStart,
         false, true},
        {"Left Control, a shortcut while someone talks", "ctrl_l", u"Control_L"_s, u"Left Control"_s,
         Key::BeforeTheStart, true, true},
        {"Left Control, words then a key", "ctrl_l", u"Control_L"_s, u"Left Control"_s, Key::AfterTheStart, true, true},
        {"Right Alt, words then a key", "option_r", u"Alt_R"_s, u"Right Alt"_s, Key::AfterTheStart, true, true},
        {"Left Control, words then a key, pill and sounds off", "ctrl_l", u"Control_L"_s, u"Left Control"_s,
         Key::AfterTheStart, true, false},
        {"Right Alt, a slow shortcut in silence, pill and sounds off", "option_r", u"Alt_R"_s, u"Right Alt"_s,
         Key::AfterTheStart, false, false},
    };
    const QString silently = u"[Murmo] Chord detected — cancelling recording silently"_s;
    const QString afterTheStart = u"[Murmo] Chord detected — recording cancelled after its start was shown"_s;
    const QString heldSpeech = u"[Murmo] Recording cancelled, its audio dropped (it held speech)"_s;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(chooseHotkey(QString::fromLatin1(row.hotkey), row.label, row.pillAndSounds));
        ASSERT_TRUE(field.focus());
        ASSERT_TRUE(field.setText(QString()));
        const QStringList cardsBefore = RunningProgram::visibleWindows(u"Orvella answer"_s);
        const int silent = program.logCount(silently), shown = program.logCount(afterTheStart),
                  spoken = program.logCount(heldSpeech), contexts = program.logCount(u"[Murmo] Context: "_s);
        SinkMonitorRecorder speakers(u"key-%1"_s.arg(++cells));
        ASSERT_TRUE(speakers.started());
        std::size_t atTheKey = 0; // where the speakers' recording was when the key went down
        if (row.when == Key::BeforeTheStart) {
            QProcess talking;
            talking.start(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, talk});
            ASSERT_TRUE(TestEnvironment::waitFor([&] {
                const std::vector<float> samples = speakers.samples();
                return std::any_of(samples.begin(), samples.end(), [](float sample) { return std::abs(sample) > 0.05f; });
            }, kEventBound)) << "the talk is not heard";
            ASSERT_TRUE(PersonKeys::chord(row.key, u"c"_s, 300ms));
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return talking.state() == QProcess::NotRunning; }, kEventBound));
        } else {
            const int recordings = program.logCount(u"[Murmo] Recording at"_s);
            ASSERT_TRUE(PersonKeys::down(row.key));
            // The start has shown once the context that was read joins the hold.
            EXPECT_TRUE(TestEnvironment::waitFor([&] {
                return program.logCount(u"[Murmo] Recording at"_s) > recordings
                       && program.logCount(u"[Murmo] Context: "_s) > contexts;
            }, kEventBound)) << program.log().right(3000).toStdString();
            if (row.words)
                EXPECT_TRUE(runTool(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, speech}, nullptr, 30s));
            else
                PersonKeys::rest(1s); // the user thinks, in silence
            atTheKey = speakers.samples().size();
            EXPECT_TRUE(PersonKeys::tap(u"c"_s));
        }
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            return program.logCount(silently) > silent || program.logCount(afterTheStart) > shown;
        }, kEventBound)) << program.log().right(3000).toStdString();
        if (row.when == Key::AfterTheStart) {
            EXPECT_TRUE(PersonKeys::up(row.key));
        }
        EXPECT_EQ(program.logCount(silently), silent + (row.when == Key::BeforeTheStart ? 1 : 0));
        EXPECT_EQ(program.logCount(afterTheStart), shown + (row.when == Key::AfterTheStart ? 1 : 0));
        EXPECT_EQ(program.logCount(heldSpeech), spoken + (row.words ? 1 : 0)) << program.log().right(3000).toStdString();

        const bool told = row.when == Key::AfterTheStart && row.words;
        if (told) {
            EXPECT_TRUE(TestEnvironment::waitFor([&] {
                const QStringList cards = RunningProgram::visibleWindows(u"Orvella answer"_s);
                return std::any_of(cards.begin(), cards.end(), [&](const QString &card) { return !cardsBefore.contains(card); });
            }, kEventBound)) << "no card\n" << program.log().right(3000).toStdString();
            const QList<RunningProgram::Element> tree = RunningProgram::tree(DictationController::nothingTypedTitle());
            EXPECT_TRUE(RunningProgram::find(tree, u"heading"_s, DictationController::nothingTypedTitle()))
                << RunningProgram::describe(tree).toStdString();
            EXPECT_TRUE(RunningProgram::describe(tree).contains(DictationController::chordCancelledText()))
                << RunningProgram::describe(tree).toStdString();
            if (row.pillAndSounds) {
                EXPECT_TRUE(TestEnvironment::waitFor([&] {
                    return energy(from(speakers.samples(), atTheKey), 880) / errorAlone > 0.3;
                }, kEventBound)) << "no error sound";
            }
        }
        // A second more of what the speakers play: a sound of the key's would be in it.
        ASSERT_TRUE(speakers.recordFor(1.0));
        const std::vector<float> heard = speakers.stop();
        if (!told || !row.pillAndSounds) {
            EXPECT_LT(energy(from(heard, atTheKey), 880) / errorAlone, 0.05) << "an error sound";
        }
        if (row.when == Key::BeforeTheStart) {
            EXPECT_LT(energy(heard, 1047) / startAlone, 0.05) << "a start sound for a shortcut";
        }
        if (!told) {
            const QStringList cards = RunningProgram::visibleWindows(u"Orvella answer"_s);
            EXPECT_TRUE(std::all_of(cards.begin(), cards.end(), [&](const QString &card) { return cardsBefore.contains(card); }))
                << "a card came\n" << program.log().right(3000).toStdString();
        }
        EXPECT_EQ(field.text(), QString()) << "something was typed";
        EXPECT_TRUE(service.requests("POST", kTranscription).empty()) << "audio was sent";
        if (told) {
            // The card closed, as the user closes it, so that the next row starts clean.
            QString error;
            EXPECT_TRUE(RunningProgram::press({u"Close"_s}, &error)) << error.toStdString();
            EXPECT_TRUE(RunningProgram::waitForNoWindow(u"Orvella answer"_s, kEventBound));
        }
    }
    EXPECT_TRUE(program.stop());
}
