#include "TextInsertion.h"

#include "AppLog.h"
#include "DeveloperText.h"
#include "Graphemes.h"
#include "SpacingAndCasing.h"
#include "Tasks.h"
#include "XInputKeys.h"
#include "XTestKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr int kRestoreDelayMs = 1000;
constexpr int kPasteHoldMs = 50;
constexpr int kSelectPauseMs = 4;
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
    int generation = 0; // of the latest insertion: only its restore timer acts
    bool accessibilityAlertShown = false;
};

InsertionState &state()
{
    static InsertionState instance;
    return instance;
}

bool focusedIsTerminal()
{
    const QStringList ids = XTestKeys::focusedApplicationIds();
    for (const QString &id : ids)
        if (isTerminalEmulator(id))
            return true;
    return false;
}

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

void insertText(const QString &input, const std::optional<QString> &preceding)
{
    if (input.isEmpty())
        return;
    QString text = input;
    if (preceding && needsLeadingSpace(*preceding, text))
        text.prepend(u' ');

    InsertionState &s = state();
    ClipboardCounter &counter = ClipboardCounter::shared();
    catchUpWithClipboard();
    // While an earlier insertion's text is still on the clipboard (its restore is pending and
    // nobody copied since), the saved clipboard is still the user's: keep it.
    if (!(s.savedClipboard && counter.count() == s.savedChangeCount))
        s.savedClipboard = saveClipboard();
    auto *data = new QMimeData;
    data->setText(text);
    counter.write(data);
    s.savedChangeCount = counter.count();
    appLog(QStringLiteral("[Murmo] Clipboard set to: ") + Graphemes::firstCharacters(text, 60) + QStringLiteral("..."));

    // The clipboard must hold the text before the target application asks for it.
    QClipboard *clipboard = QGuiApplication::clipboard();
    bool settled = false;
    for (int read = 0; read < 10 && !settled; ++read) {
        const bool owned = XTestKeys::clipboardOwnedByThisApplication();
        settled = owned && clipboard->text(QClipboard::Clipboard) == text;
        if (settled)
            break;
        if (!owned) {
            // Another application's copy arrived after the last X event Qt handled, so Qt's
            // claim on the clipboard came too early and lost. Let Qt see that copy (its X
            // events only; no input), then claim the clipboard again.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            auto *again = new QMimeData;
            again->setText(text);
            counter.write(again);
            s.savedChangeCount = counter.count();
        }
        QThread::msleep(20);
    }
    if (!settled)
        QThread::msleep(100);

    if (pasteViaCmdV()) {
        // Nothing was pasted: the text stays on the clipboard for the user.
        s.savedClipboard.reset();
        return;
    }
    const int generation = ++s.generation;
    afterDelay(kRestoreDelayMs, qApp, [generation] {
        if (state().generation == generation)
            restorePreviousClipboard();
    });
}

bool pasteViaCmdV()
{
    if (!XTestKeys::available()) {
        appLog(QStringLiteral("[Murmo] ERROR: Paste skipped: Accessibility not granted"));
        Tasks::onMain(showAccessibilityAlert, true);
        return true;
    }
    // Terminal emulators paste with Ctrl+Shift+V; Ctrl+V would reach the shell as a control key.
    QList<quint32> modifiers = {XKeysym::ControlL};
    if (focusedIsTerminal())
        modifiers.append(XKeysym::ShiftL);
    if (!XTestKeys::sendChord(modifiers, XKeysym::V, kPasteHoldMs)) {
        appLog(QStringLiteral("[Murmo] ERROR: XTest: failed to create events"));
        return false;
    }
    appLog(QStringLiteral("[Murmo] XTest paste OK"));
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
    if (!s.savedClipboard)
        return;
    const std::shared_ptr<const QMimeData> saved = *s.savedClipboard;
    s.savedClipboard.reset();
    if (ClipboardCounter::shared().count() == s.savedChangeCount)
        restoreClipboard(saved);
}

void copyToClipboard(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    ClipboardCounter::shared().write(data);
    appLog(QStringLiteral("[Murmo] Copied to clipboard: ") + Graphemes::firstCharacters(text, 60) + QStringLiteral("..."));
}

void selectLastPastedText(int count)
{
    for (int i = 0; i < count; ++i) {
        if (!XTestKeys::sendChord({XKeysym::ShiftL}, XKeysym::Left)) {
            appLog(QStringLiteral("[Murmo] ERROR: selectLastPastedText: XTest event creation failed — aborting selection"));
            return;
        }
        QThread::msleep(kSelectPauseMs);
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
    return clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : QString();
}

bool postCopyKeys()
{
    if (focusedIsTerminal()) {
        appLog(QStringLiteral("[Murmo] Copy keys not sent: the focused application is a terminal"));
        return false;
    }
    return XTestKeys::sendChord({XKeysym::ControlL}, XKeysym::C);
}
