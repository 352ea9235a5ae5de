#include "TextInsertion.h"

#include "AppLog.h"
#include "DesktopEntries.h"
#include "DeveloperText.h"
#include "Graphemes.h"
#include "SelectionRequestWatch.h"
#include "SpacingAndCasing.h"
#include "Tasks.h"
#include "XInputKeyListener.h"
#include "XInputKeys.h"
#include "XTestKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

constexpr int kRestoreDelayMs = 1000;
// After the application's first request for the text, a moment for the rest of its requests
// (some ask for several formats) before the user's clipboard comes back.
constexpr int kFetchGraceMs = 250;
constexpr int kPasteHoldMs = 50;
// How long the clipboard is claimed again while another application's copy wins over the claim.
constexpr qint64 kClaimBoundMs = 1000;
constexpr qint64 kPrecedingWindowMs = 120 * 1000;

// The clipboard's change count, which X11 does not keep: every change by another application
// and every write of ours counts one. Qt also reports our own writes (at once, and again when
// the X server confirms the new owner); those are counted once, by the write itself.
class ClipboardCounter final : public QObject
{
public:
    static ClipboardCounter &shared()
    {
        static ClipboardCounter *counter = new ClipboardCounter(QGuiApplication::clipboard());
        return *counter;
    }

    int count() const { return count_; }

    // Whether the clipboard still holds what the latest write put there, as Qt hands it out.
    bool holdsOwnWrite() const
    {
        return own_ && clipboard_->ownsClipboard() && clipboard_->mimeData(QClipboard::Clipboard) == own_;
    }

    // Puts `data` on the clipboard (QClipboard takes it over); nullptr clears the clipboard.
    void write(QMimeData *data)
    {
        writing_ = true;
        if (data)
            clipboard_->setMimeData(data, QClipboard::Clipboard);
        else
            clipboard_->clear(QClipboard::Clipboard);
        writing_ = false;
        own_ = data;
        ++count_;
    }

private:
    explicit ClipboardCounter(QClipboard *clipboard) : QObject(clipboard), clipboard_(clipboard)
    {
        connect(clipboard_, &QClipboard::dataChanged, this, [this] {
            if (writing_)
                return;
            if (own_ && clipboard_->ownsClipboard()
                && clipboard_->mimeData(QClipboard::Clipboard) == own_)
                return;
            own_ = nullptr;
            ++count_;
        });
    }

    QClipboard *clipboard_;
    const QMimeData *own_ = nullptr; // what our latest write put there (owned by QClipboard)
    int count_ = 0;
    bool writing_ = false;
};

struct InsertionState
{
    // What the latest insertion replaced; taken by restorePreviousClipboard.
    std::optional<std::shared_ptr<const QMimeData>> savedClipboard;
    int savedChangeCount = 0;
    // The PRIMARY selection's text that a Shift+Insert paste replaced, and what it put there.
    std::optional<QString> savedPrimary;
    const QMimeData *ownPrimary = nullptr;
    int generation = 0; // of the latest insertion: only its restore and its watch act
    QPointer<QObject> watch; // lives while the latest insertion waits for its fetch
    std::function<void(const NotDelivered &)> watchedNotDelivered; // that insertion's verdict, should a newer one end the wait
    QString insertedText; // what the latest insertion put on the clipboard
    XTestKeys::FocusedWindow target; // rememberPasteTarget
    XTestKeys::FocusedWindow start;  // rememberDictationStart: focused at the dictation's press
    bool extendRecord = false; // the next insertion goes where takeBackBeforeCursor took the record's end
    // The last insertion an application fetched: its window, its text, when, and the count
    // of the user's key presses and clicks then.
    struct Record
    {
        unsigned long window = 0;
        QString text;
        QElapsedTimer age;
        quint64 userInput = 0;
    } record;
    bool accessibilityAlertShown = false;
};

InsertionState &state()
{
    static InsertionState instance;
    return instance;
}

} // namespace

bool isTerminal(const QStringList &applicationIds)
{
    for (const QString &id : applicationIds)
        if (isTerminalEmulator(id))
            return true;
    return false;
}

namespace {

bool focusedIsTerminal()
{
    return isTerminal(XTestKeys::focusedApplicationIds());
}

unsigned long applicationWindow(const XTestKeys::FocusedWindow &window)
{
    return window.topLevel ? window.topLevel : window.window;
}

} // namespace

QString applicationName(const XTestKeys::FocusedWindow &window)
{
    if (window.window == 0)
        return QStringLiteral("no window");
    const QString name = DesktopEntries::shared()
                             .identify({.pid = window.pid,
                                        .wmInstance = window.ids.value(0),
                                        .wmClass = window.ids.value(1, window.ids.value(0))})
                             .name;
    return name.isEmpty() ? QStringLiteral("an unknown application") : name;
}

namespace {

// Formats Qt answers for itself from the others ("application/x-qt-image") or that are X
// selection machinery rather than data ("TARGETS", "MULTIPLE", "TIMESTAMP").
bool isCopyableFormat(const QString &format)
{
    return format.contains(u'/') && !format.startsWith(QLatin1String("application/x-qt-"));
}

QMimeData *copyOf(const QMimeData &source)
{
    auto *copy = new QMimeData;
    for (const QString &format : source.formats())
        copy->setData(format, source.data(format));
    return copy;
}

bool sendEditKeys(quint32 key, const char *name)
{
    if (focusedIsTerminal()) {
        appLog(QStringLiteral("[Murmo] Edit action %1 not sent: the focused application is a terminal")
                   .arg(QLatin1String(name)));
        return false;
    }
    return XTestKeys::sendChord({XKeysym::ControlL}, key);
}

void openAccessibilitySettings()
{
    // The desktop's accessibility panel, where assistive technologies are switched on.
    const QList<QStringList> panels = {
        {QStringLiteral("gnome-control-center"), QStringLiteral("universal-access")},
        {QStringLiteral("systemsettings"), QStringLiteral("kcm_access")},
        {QStringLiteral("kcmshell6"), QStringLiteral("kcm_access")},
        {QStringLiteral("kcmshell5"), QStringLiteral("kcm_access")},
        {QStringLiteral("xfce4-accessibility-settings")},
        {QStringLiteral("mate-at-properties")},
    };
    for (const QStringList &panel : panels) {
        const QString program = QStandardPaths::findExecutable(panel.first());
        if (!program.isEmpty() && QProcess::startDetached(program, panel.mid(1)))
            return;
    }
    appLog(QStringLiteral("[Murmo] ERROR: No accessibility settings panel found"));
}

} // namespace

QString accessibilityAlertMessage()
{
    return QStringLiteral("Accessibility permission needed");
}

QString accessibilityAlertInformativeText()
{
    return QStringList{
        QStringLiteral("Orvella needs Accessibility access to paste at your cursor. Your transcription is "
                       "already on the clipboard — press Ctrl+V to paste it manually."),
        QString(),
        QStringLiteral("To enable auto-paste:"),
        QStringLiteral("1. Log in to an X11 session (for example “GNOME on Xorg” on the login screen)"),
        QStringLiteral("2. Make sure the X server offers the XTEST and XInputExtension extensions "
                       "(xdpyinfo lists them)"),
        QStringLiteral("3. Restart the app (Quit from the tray menu, then relaunch)"),
    }.join(u'\n');
}

int clipboardChangeCount()
{
    return ClipboardCounter::shared().count();
}

// Qt learns that another application took the clipboard from an X event that it handles on
// this thread; while this thread was busy, Qt may still answer with our old contents.
static void catchUpWithClipboard()
{
    if (QGuiApplication::clipboard()->ownsClipboard() && !XTestKeys::clipboardOwnedByThisApplication())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::shared_ptr<const QMimeData> saveClipboard()
{
    catchUpWithClipboard();
    auto copy = std::make_shared<QMimeData>();
    const QMimeData *source = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!source)
        return copy;
    for (const QString &format : source->formats()) {
        if (!isCopyableFormat(format))
            continue;
        const QByteArray data = source->data(format);
        if (!data.isEmpty())
            copy->setData(format, data);
    }
    return copy;
}

void restoreClipboard(const std::shared_ptr<const QMimeData> &saved)
{
    if (!saved || saved->formats().isEmpty())
        ClipboardCounter::shared().write(nullptr);
    else
        ClipboardCounter::shared().write(copyOf(*saved));
}

PasteKeys pasteKeysFor(const QStringList &applicationIds)
{
    // Terminals that paste the X way only: Shift+Insert inserts the PRIMARY selection, and
    // Ctrl+Shift+V is typed into the shell as ^V.
    static const QStringList selectionTerminals = {
        QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("xterm-256color"),
        QStringLiteral("urxvt"), QStringLiteral("urxvtc"), QStringLiteral("urxvtd"),
        QStringLiteral("rxvt"), QStringLiteral("rxvt-unicode"), QStringLiteral("eterm")};
    bool terminal = false;
    for (const QString &id : applicationIds) {
        if (selectionTerminals.contains(id.toLower()))
            return PasteKeys::ShiftInsert;
        terminal = terminal || isTerminalEmulator(id);
    }
    return terminal ? PasteKeys::ControlShiftV : PasteKeys::ControlV;
}

QString pasteKeysLabel(PasteKeys keys)
{
    switch (keys) {
    case PasteKeys::ControlShiftV:
        return QStringLiteral("Ctrl+Shift+V");
    case PasteKeys::ShiftInsert:
        return QStringLiteral("Shift+Insert");
    case PasteKeys::Invalid:
    case PasteKeys::ControlV:
        break;
    }
    return QStringLiteral("Ctrl+V");
}

int pasteFetchBoundMs()
{
    bool ok = false;
    const int set = qEnvironmentVariableIntValue("ORVELLA_PASTE_FETCH_BOUND_MS", &ok);
    return ok && set > 0 ? set : kPasteFetchBoundMs;
}

void rememberPasteTarget()
{
    state().target = XTestKeys::focusedWindow();
}

void forgetPasteTarget()
{
    state().target = {};
    state().start = {};
}

void rememberDictationStart()
{
    state().start = XTestKeys::focusedWindow();
}

QString lastInsertionIntoFocusedWindow()
{
    const InsertionState::Record &record = state().record;
    if (record.window == 0 || !record.age.isValid() || record.age.elapsed() >= kPrecedingWindowMs
        || record.userInput != XInputKeyListener::userInputCount())
        return {};
    const XTestKeys::FocusedWindow focused = XTestKeys::focusedWindow();
    return applicationWindow(focused) == record.window ? record.text : QString();
}

namespace {

// A new insertion ends the wait of the one before: its fetch can no longer be told apart, and
// the new text takes its place on the clipboard, so it counts as not delivered. The other
// applications' requests it held go to Qt.
void endWatch(InsertionState &s)
{
    if (s.watch)
        s.watch->deleteLater();
    s.watch = nullptr;
    SelectionRequestWatch::shared().releaseHeld();
    if (auto notDelivered = std::exchange(s.watchedNotDelivered, nullptr)) {
        appLog(QStringLiteral("[Murmo] ERROR: Paste not taken: a newer text replaced it on the clipboard before the application fetched it"));
        notDelivered({.onClipboard = false});
    }
}

// `extend`: the text went where takeBackBeforeCursor() took the end of the record's text, which
// it continues.
void recordInsertion(const XTestKeys::FocusedWindow &window, const QString &text, bool extend)
{
    InsertionState::Record &record = state().record;
    if (extend && record.window == applicationWindow(window))
        record.text += text;
    else
        record.text = text;
    record.window = applicationWindow(window);
    record.age.start();
    record.userInput = XInputKeyListener::userInputCount();
}

// Whether Qt answers a request for the CLIPBOARD (or the PRIMARY selection) with what the latest
// insertion put there: not when it was replaced, cleared or lost to another owner since.
bool holdsInsertedText(const InsertionState &s, bool primary)
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (primary)
        return s.ownPrimary && clipboard->ownsSelection() && clipboard->mimeData(QClipboard::Selection) == s.ownPrimary;
    return ClipboardCounter::shared().holdsOwnWrite();
}

// Whether the CLIPBOARD (or the PRIMARY selection) holds `text` now, whoever holds it: this
// program, or an application that took it over with the same text (a clipboard manager that
// keeps every copy alive takes each new one over as soon as it has read it). Another owner is
// asked, which this thread waits for (within Qt's bound on a clipboard read).
bool selectionHoldsText(const QString &text, bool primary)
{
    catchUpWithClipboard();
    return QGuiApplication::clipboard()->text(primary ? QClipboard::Selection : QClipboard::Clipboard) == text;
}

// Claims the PRIMARY selection with `text` for a Shift+Insert paste, keeping the text it held.
void setPrimary(InsertionState &s, const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return;
    if (!s.savedPrimary)
        s.savedPrimary = clipboard->text(QClipboard::Selection);
    auto *data = new QMimeData;
    data->setText(text);
    clipboard->setMimeData(data, QClipboard::Selection);
    s.ownPrimary = data;
}

// Whether the clipboard still holds what the latest insertion put there, as far as the user's
// copies go: nobody changed it since, or only an application that took it over with the very
// text inserted (a clipboard manager that keeps every copy alive), which is no copy of the
// user's.
bool holdsLatestInsertion(const InsertionState &s)
{
    return ClipboardCounter::shared().count() == s.savedChangeCount
           || (!s.insertedText.isEmpty() && !QGuiApplication::clipboard()->ownsClipboard()
               && selectionHoldsText(s.insertedText, false));
}

// Puts `text` on the clipboard in place of a paste into the window focused now, which is not the
// one it is meant for; the user pastes it where it belongs, with that window's `keys` (a
// Shift+Insert terminal pastes the PRIMARY selection, which then holds it too).
void keepOnClipboard(InsertionState &s, const QString &text, const QString &why, PasteKeys keys,
                     const InsertOptions &options)
{
    s.savedClipboard.reset();
    auto *data = new QMimeData;
    data->setText(text);
    ClipboardCounter::shared().write(data);
    if (keys == PasteKeys::ShiftInsert)
        setPrimary(s, text);
    appLog(QStringLiteral("[Murmo] ERROR: Not pasted: %1; the text is on the clipboard").arg(why));
    if (options.onNotDelivered)
        options.onNotDelivered({.onClipboard = true, .keys = keys});
}

// Claims the clipboard (and PRIMARY for a Shift+Insert paste) with `text` until the X server
// says it holds, for at most kClaimBoundMs. Qt claims with the time of the last X event it
// handled: a copy another application made after that time wins over the claim, until Qt has
// handled that copy's notification (its X events only; no input) and claims again.
bool claimUntilHeld(InsertionState &s, const QString &text, bool viaPrimary)
{
    ClipboardCounter &counter = ClipboardCounter::shared();
    QClipboard *clipboard = QGuiApplication::clipboard();
    QElapsedTimer claiming;
    claiming.start();
    for (;;) {
        const bool owned = XTestKeys::clipboardOwnedByThisApplication();
        const bool primaryOwned = !viaPrimary || !clipboard->supportsSelection()
            || XTestKeys::primaryOwnedByThisApplication();
        if (owned && primaryOwned && clipboard->text(QClipboard::Clipboard) == text)
            return true;
        if (claiming.elapsed() >= kClaimBoundMs)
            return false;
        if (!owned || !primaryOwned) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            auto *again = new QMimeData;
            again->setText(text);
            counter.write(again);
            s.savedChangeCount = counter.count();
            if (viaPrimary)
                setPrimary(s, text);
        }
        QThread::msleep(20);
    }
}

// The application fetched the insertion of `generation`: the record of it, and the user's
// clipboard back once the application has had a moment for the rest of its requests (and at
// least kRestoreDelayMs after the keys).
void fetched(int generation, const XTestKeys::FocusedWindow &focused, const QString &text, bool extendRecord,
             qint64 sinceKeysMs)
{
    recordInsertion(focused, text, extendRecord);
    const int wait = int(std::max<qint64>(kFetchGraceMs, kRestoreDelayMs - sinceKeysMs));
    afterDelay(wait, qApp, [generation] {
        if (state().generation == generation)
            restorePreviousClipboard();
    });
}

// Waits for the focused application to fetch the pasted text, then gives the user's clipboard
// back; reports the failure when it never does.
void watchDelivery(int generation, const XTestKeys::FocusedWindow &focused, const QString &text, bool extendRecord,
                   PasteKeys keys, const InsertOptions &options)
{
    InsertionState &s = state();
    SelectionRequestWatch &requests = SelectionRequestWatch::shared();
    if (!requests.active() || focused.window == 0 || XTestKeys::windowOfThisApplication(applicationWindow(focused))) {
        // Nothing can be watched here (and this program's own windows read the clipboard
        // without asking the X server): the clipboard comes back after a second, as it must
        // not stay replaced for good.
        appLog(QStringLiteral("[Murmo] XTest paste OK"));
        recordInsertion(focused, text, extendRecord);
        afterDelay(kRestoreDelayMs, qApp, [generation] {
            if (state().generation == generation)
                restorePreviousClipboard();
        });
        if (options.onDelivered)
            options.onDelivered();
        return;
    }
    auto *watch = new QObject(qApp);
    s.watch = watch;
    s.watchedNotDelivered = options.onNotDelivered;
    const unsigned long client = applicationWindow(focused);
    // Until the application has asked for the text, other applications wait for the clipboard:
    // a clipboard manager would take it over with the text, and the application's requests
    // would then go there, unseen.
    requests.hold([client](unsigned long requestor) { return !XTestKeys::sameApplication(requestor, client); });
    auto sent = std::make_shared<QElapsedTimer>();
    sent->start();
    // Past the bound the failure has been reported, but the application may still take the text
    // when it runs again: the watch goes on until the next insertion, and a late fetch gives the
    // user's clipboard back as one within the bound does.
    auto late = std::make_shared<bool>(false);
    QObject::connect(&requests, &SelectionRequestWatch::dataRequested, watch,
                     [generation, client, focused, text, extendRecord, keys, sent, watch, late,
                      onDelivered = options.onDelivered,
                      onNotDelivered = options.onNotDelivered](unsigned long requestor, bool primary, bool textTarget) {
        if (state().generation != generation || !XTestKeys::sameApplication(requestor, client))
            return;
        const auto stopWatching = [watch] {
            watch->disconnect();
            QObject::disconnect(&SelectionRequestWatch::shared(), nullptr, watch, nullptr);
            watch->deleteLater();
        };
        if (!holdsInsertedText(state(), primary)) {
            // Qt refuses the request ("Cannot transfer data"), whatever it asks for: this program
            // lost the clipboard after the application sent it. The paste happened all the same
            // when the new owner holds the same text (a clipboard manager took it over): the
            // application's next request, which goes there, gets it. That owner is asked once Qt
            // has answered, outside its handling of this request.
            state().watchedNotDelivered = nullptr;
            stopWatching();
            SelectionRequestWatch::shared().releaseHeld();
            if (*late)
                return;
            QTimer::singleShot(0, qApp, [generation, focused, text, extendRecord, keys, sent, primary, onDelivered,
                                         onNotDelivered] {
                if (selectionHoldsText(text, primary)) {
                    appLog(QStringLiteral("[Murmo] The clipboard's new owner holds the same text: %1 gets it there")
                               .arg(applicationName(focused)));
                    appLog(QStringLiteral("[Murmo] XTest paste OK"));
                    if (state().generation == generation)
                        fetched(generation, focused, text, extendRecord, sent->elapsed());
                    if (onDelivered)
                        onDelivered();
                    return;
                }
                appLog(QStringLiteral("[Murmo] ERROR: Paste not taken: the clipboard no longer held the text when %1 asked for it")
                           .arg(applicationName(focused)));
                if (onNotDelivered)
                    onNotDelivered({.onClipboard = false, .keys = keys});
            });
            return;
        }
        // A request for another format gets Qt's refusal, after which the application asks for
        // text; the text counts as taken only when Qt hands it over.
        if (!textTarget)
            return;
        state().watchedNotDelivered = nullptr;
        if (*late)
            appLog(QStringLiteral("[Murmo] Paste taken late: %1 fetched the text after %2 s; the clipboard is given back")
                       .arg(applicationName(focused))
                       .arg(double(sent->elapsed() / 100) / 10.0));
        else
            appLog(QStringLiteral("[Murmo] XTest paste OK"));
        fetched(generation, focused, text, extendRecord, sent->elapsed());
        stopWatching();
        // The other applications' requests once the application has had its moment for the rest
        // of its own: a browser drops a paste whose clipboard changed owner while it pasted.
        afterDelay(kFetchGraceMs, qApp, [generation] {
            if (state().generation == generation)
                SelectionRequestWatch::shared().releaseHeld();
        });
        if (onDelivered && !*late)
            onDelivered();
    });
    const int boundMs = pasteFetchBoundMs();
    afterDelay(boundMs, watch, [generation, focused, text, keys, late, boundMs, onNotDelivered = options.onNotDelivered] {
        InsertionState &s = state();
        if (s.generation != generation)
            return;
        s.watchedNotDelivered = nullptr;
        *late = true;
        SelectionRequestWatch::shared().releaseHeld();
        // The text stays where the user can paste it by hand, until the application takes it
        // after all or the next insertion replaces it; the user's clipboard stays saved.
        const bool onClipboard = selectionHoldsText(text, keys == PasteKeys::ShiftInsert);
        appLog(QStringLiteral("[Murmo] ERROR: Paste not taken: %1 did not fetch the text within %2 s; %3")
                   .arg(applicationName(focused))
                   .arg(boundMs / 1000.0)
                   .arg(onClipboard ? QStringLiteral("it stays on the clipboard")
                                    : QStringLiteral("another copy has taken its place on the clipboard")));
        if (onNotDelivered)
            onNotDelivered({.onClipboard = onClipboard, .keys = keys});
    });
}

} // namespace

void insertText(const QString &input, const std::optional<QString> &preceding, const InsertOptions &options)
{
    if (input.isEmpty())
        return;
    QString text = input;
    if (preceding && needsLeadingSpace(*preceding, text))
        text.prepend(u' ');

    InsertionState &s = state();
    ClipboardCounter &counter = ClipboardCounter::shared();
    // From here on no earlier insertion's restore or watch acts, also while the clipboard
    // settles below (its waits run timers): an earlier restore would take this text away.
    const int generation = ++s.generation;
    const bool extendRecord = std::exchange(s.extendRecord, false);
    endWatch(s);
    catchUpWithClipboard();

    const XTestKeys::FocusedWindow focused = XTestKeys::focusedWindow();
    if (s.target.window != 0 && applicationWindow(s.target) != applicationWindow(focused)) {
        // The user went on to another window while the dictation was processed (another
        // application's, or another of the same application's: a second browser window, a
        // second terminal): the text is not typed there, it waits on the clipboard.
        keepOnClipboard(s, text,
                        XTestKeys::sameApplication(applicationWindow(s.target), applicationWindow(focused))
                            ? QStringLiteral("the focus moved to another window of %1 since the dictation").arg(applicationName(s.target))
                            : QStringLiteral("the focus moved from %1 to %2 since the dictation")
                                  .arg(applicationName(s.target), applicationName(focused)),
                        pasteKeysFor(s.target.ids), options);
        return;
    }
    if (s.start.window != 0 && !XTestKeys::windowOfThisApplication(applicationWindow(s.start))
        && XTestKeys::windowOfThisApplication(applicationWindow(focused))) {
        // One of this program's own windows took the focus during the dictation (it opened by
        // itself): the user did not dictate into it.
        keepOnClipboard(s, text,
                        QStringLiteral("Orvella's own window has the focus, not %1 where the dictation began")
                            .arg(applicationName(s.start)),
                        pasteKeysFor(s.start.ids), options);
        return;
    }

    // While an earlier insertion's text is still on the clipboard (its restore is pending and
    // nobody copied since), the saved clipboard is still the user's: keep it.
    if (!(s.savedClipboard && holdsLatestInsertion(s)))
        s.savedClipboard = saveClipboard();
    auto *data = new QMimeData;
    data->setText(text);
    counter.write(data);
    s.savedChangeCount = counter.count();
    s.insertedText = text;
    appLog(QStringLiteral("[Murmo] Clipboard set to: ") + Graphemes::firstCharacters(text, 60) + QStringLiteral("..."));
    const PasteKeys keys = pasteKeysFor(focused.ids);
    const bool viaPrimary = keys == PasteKeys::ShiftInsert;
    if (viaPrimary)
        setPrimary(s, text);

    // The clipboard must hold the text before the target application asks for it.
    if (!claimUntilHeld(s, text, viaPrimary)) {
        // Pasting now would paste what the other application holds; the text is in the History.
        // A clipboard that took the text while PRIMARY did not goes back as it was; one that
        // another application holds is that application's newer copy, and stays.
        if (XTestKeys::clipboardOwnedByThisApplication()) {
            restorePreviousClipboard();
        } else {
            s.savedClipboard.reset();
            s.savedPrimary.reset();
            s.ownPrimary = nullptr;
        }
        appLog(QStringLiteral("[Murmo] ERROR: Not pasted: the clipboard could not be taken from the application "
                              "that holds it; the text is in your History"));
        if (options.onNotDelivered)
            options.onNotDelivered({.onClipboard = false, .keys = keys});
        return;
    }

    if (pasteViaCmdV()) {
        // Nothing was pasted: the text stays on the clipboard for the user.
        s.savedClipboard.reset();
        s.savedPrimary.reset();
        s.ownPrimary = nullptr;
        if (options.onNotDelivered)
            options.onNotDelivered({.onClipboard = true, .keys = keys});
        return;
    }
    watchDelivery(generation, focused, text, extendRecord, keys, options);
}

bool pasteViaCmdV()
{
    if (!XTestKeys::available()) {
        appLog(QStringLiteral("[Murmo] ERROR: Paste skipped: Accessibility not granted"));
        Tasks::onMain(showAccessibilityAlert, true);
        return true;
    }
    bool sent = false;
    switch (pasteKeysFor(XTestKeys::focusedApplicationIds())) {
    case PasteKeys::ShiftInsert:
        sent = XTestKeys::sendChord({XKeysym::ShiftL}, XKeysym::Insert, kPasteHoldMs);
        break;
    case PasteKeys::ControlShiftV:
        sent = XTestKeys::sendChord({XKeysym::ControlL, XKeysym::ShiftL}, XKeysym::V, kPasteHoldMs);
        break;
    case PasteKeys::Invalid:
    case PasteKeys::ControlV:
        sent = XTestKeys::sendChord({XKeysym::ControlL}, XKeysym::V, kPasteHoldMs);
        break;
    }
    if (!sent)
        appLog(QStringLiteral("[Murmo] ERROR: XTest: failed to create events"));
    return false;
}

void showAccessibilityAlert()
{
    InsertionState &s = state();
    if (s.accessibilityAlertShown)
        return;
    s.accessibilityAlertShown = true;
    QMessageBox alert;
    alert.setIcon(QMessageBox::Warning);
    alert.setText(accessibilityAlertMessage());
    alert.setInformativeText(accessibilityAlertInformativeText());
    QPushButton *open = alert.addButton(QStringLiteral("Open Settings"), QMessageBox::AcceptRole);
    alert.addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    alert.setDefaultButton(open);
    alert.setWindowFlag(Qt::WindowStaysOnTopHint);
    alert.show();
    alert.raise();
    alert.activateWindow();
    alert.exec();
    if (alert.clickedButton() == open)
        openAccessibilitySettings();
}

void restorePreviousClipboard()
{
    InsertionState &s = state();
    if (s.ownPrimary) {
        // The PRIMARY selection comes back as text, unless somebody selected something since.
        QClipboard *clipboard = QGuiApplication::clipboard();
        const QString saved = s.savedPrimary.value_or(QString());
        if (clipboard->ownsSelection() && clipboard->mimeData(QClipboard::Selection) == s.ownPrimary) {
            if (saved.isEmpty())
                clipboard->clear(QClipboard::Selection);
            else
                clipboard->setText(saved, QClipboard::Selection);
        }
        s.ownPrimary = nullptr;
        s.savedPrimary.reset();
    }
    if (!s.savedClipboard)
        return;
    const std::shared_ptr<const QMimeData> saved = *s.savedClipboard;
    s.savedClipboard.reset();
    if (holdsLatestInsertion(s))
        restoreClipboard(saved);
}

void copyToClipboard(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    ClipboardCounter::shared().write(data);
    appLog(QStringLiteral("[Murmo] Copied to clipboard: ") + Graphemes::firstCharacters(text, 60) + QStringLiteral("..."));
}

void noteTakenBack(const QString &characters)
{
    InsertionState &s = state();
    if (lastInsertionIntoFocusedWindow().endsWith(characters)) {
        s.record.text.chop(characters.size());
        s.extendRecord = true;
    }
}

std::optional<QString> precedingText(const std::optional<ContextReader::Context> &context,
                                     const QString &lastText,
                                     const std::optional<QDateTime> &lastPasteTime,
                                     const QDateTime &now)
{
    if (!context)
        return std::nullopt;
    if (context->cursorKnown)
        return context->textBeforeCursor;
    if (lastPasteTime && lastPasteTime->msecsTo(now) < kPrecedingWindowMs && !lastText.isEmpty()
        && context->existingText.endsWith(lastText))
        return context->existingText;
    return std::nullopt;
}

bool postUndoKeys()
{
    return sendEditKeys(XKeysym::Z, "undo");
}

bool postSelectAllKeys()
{
    return sendEditKeys(XKeysym::A, "select_all");
}

QString primarySelectionText()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return {};
    // A selection made in another application (or left by this one) is not the text the user
    // selected where the command is meant to work.
    const XTestKeys::FocusedWindow focused = XTestKeys::focusedWindow();
    if (!XTestKeys::sameApplication(XTestKeys::primarySelectionOwner(), applicationWindow(focused)))
        return {};
    return clipboard->text(QClipboard::Selection);
}

bool postCopyKeys()
{
    if (focusedIsTerminal()) {
        appLog(QStringLiteral("[Murmo] Copy keys not sent: the focused application is a terminal"));
        return false;
    }
    return XTestKeys::sendChord({XKeysym::ControlL}, XKeysym::C);
}
