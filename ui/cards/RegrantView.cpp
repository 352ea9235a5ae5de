/*
 * Asks again for the accessibility and microphone permissions in a small dialog, until a marker
 * file exists. showIfNeeded() checks the files, reads both permissions and opens the dialog if one
 * is missing; the model then polls while the dialog is visible and dismisses itself once both are
 * granted. The system is reached through the functions in Environment, whose gaps withDefaults()
 * fills. dismiss() writes the marker, directly or through onDismiss, whereas closing the window
 * leaves it unwritten.
 */
#include "RegrantView.h"

#include "AtomicFile.h"
#include "DataFolder.h"
#include "Tasks.h"
#include "UiEngine.h"
#include "WindowActivation.h"
#include "X11WindowHints.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickView>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

QPointer<QQuickView> &slot()
{
    // The QPointer turns null when the window is destroyed, so window() does not return a dangling
    // pointer.
    static QPointer<QQuickView> window;
    return window;
}

void showPromptWindow(bool ax, bool mic, const RegrantView::Environment &env)
{
    QQuickView *view = UiEngine::shared().createView();
    // A fixed-size dialog: no resizing, minimising or maximising offered by the window manager.
    view->setFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint);
    view->setTitle(u"Orvella"_s);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    auto *model = new RegrantView(ax, mic, env, view);
    QPointer<QQuickView> self(view);
    model->onDismiss = [self] {
        RegrantView::markDone();
        if (self) {
            self->hide();
            self->deleteLater();
        }
        // A newer dialog may have taken the slot by now; only this one's own entry is cleared.
        if (slot() == self)
            slot() = nullptr;
    };
    UiEngine::shared().loadView(view, UiEngine::qmlUrl(u"cards/RegrantWindow.qml"_s), model);
    view->resize(480, 420);
    view->setMinimumSize(QSize(480, 420));
    view->setMaximumSize(QSize(480, 420));
    if (QGuiApplication::platformName() == u"xcb")
        X11WindowHints::makeFixedDialog(view->winId());
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a 1920 × 1080 screen at 0, 0 this gives 720, 330.
        view->setPosition(area.x() + (area.width() - 480) / 2, area.y() + (area.height() - 420) / 2);
    }
    // The close button only stops the poll: the check comes back at the next start.
    QObject::connect(view, &QWindow::visibleChanged, model, [model](bool visible) {
        if (visible)
            model->startPolling();
        else
            model->stopPolling();
    });
    if (QQuickView *old = slot())
        old->deleteLater();
    slot() = view;
    // Without a mayTakeFocus function the dialog leaves the focus alone.
    const bool take = env.mayTakeFocus && env.mayTakeFocus();
    WindowActivation::show(view, take ? Activation::TakeFocus : Activation::LeaveFocus);
}

} // namespace

RegrantView::Environment RegrantView::withDefaults(Environment env)
{
    // The system's checks and panels are the caller's (app/ knows the system); without them
    // nothing counts as granted, nothing is registered and no panel opens.
    if (!env.accessibilityTrusted)
        env.accessibilityTrusted = [] { return false; };
    if (!env.microphoneGranted)
        env.microphoneGranted = [] { return false; };
    if (!env.reregisterLaunchAtLogin)
        env.reregisterLaunchAtLogin = [] {};
    if (!env.openSettings)
        env.openSettings = [](Permission) { return false; };
    if (!env.schedule)
        env.schedule = [](int delayMs, std::function<void()> work) {
            QTimer::singleShot(delayMs, qApp, std::move(work));
        };
    if (!env.whenNoCard)
        env.whenNoCard = [](std::function<void()> work) { work(); };
    if (!env.showWindow) {
        // The window's model gets the same environment, without this member.
        env.showWindow = [env](bool ax, bool mic) {
            env.whenNoCard([env, ax, mic] { showPromptWindow(ax, mic, env); });
        };
    }
    return env;
}

QString RegrantView::markerPath()
{
    return DataFolder::filePath(u".renamed_to_orv_v1"_s);
}

// The marker is empty because showIfNeeded() only tests whether it exists.
void RegrantView::markDone()
{
    DataFolder::ensureDataFolder();
    AtomicFile::write(markerPath(), {}); // private (0600), as every file in the data folder
}

QQuickView *RegrantView::window()
{
    return slot();
}

void RegrantView::showIfNeeded(Environment environment)
{
    // Before onboarding nothing is written, so a later start checks again.
    if (!QFile::exists(DataFolder::filePath(u".onboarded"_s)))
        return;
    if (QFile::exists(markerPath()))
        return;
    const Environment env = withDefaults(std::move(environment));
    // Comes before the permission answers, so it runs even when no dialog turns out to be needed.
    env.reregisterLaunchAtLogin();
    // The sound server is asked on a task; the answer comes back to the main thread, after
    // the rest of set-up, where the window would have opened anyway.
    runTask([mic = env.microphoneGranted] { return mic(); }, qApp, [env](bool mic) {
        const bool ax = env.accessibilityTrusted();
        // Both granted already: the marker ends the checks without a dialog.
        if (ax && mic)
            markDone();
        else
            env.showWindow(ax, mic);
    });
}

// Defaults are filled in here too, so a model made directly with a partial Environment can call
// these functions without testing them.
RegrantView::RegrantView(bool axGranted, bool micGranted, Environment environment, QObject *parent)
    : QObject(parent), axNow_(axGranted), micNow_(micGranted), env_(withDefaults(std::move(environment)))
{
    poll_.setInterval(pollMs);
    connect(&poll_, &QTimer::timeout, this, &RegrantView::pollTick);
}

QString RegrantView::buttonLabel() const
{
    return axNow_ && micNow_ ? u"Done"_s : u"I'll do it later"_s;
}

void RegrantView::startPolling()
{
    poll_.start();
}

void RegrantView::stopPolling()
{
    poll_.stop();
}

void RegrantView::pollTick()
{
    const bool ax = env_.accessibilityTrusted();
    runTask([mic = env_.microphoneGranted] { return mic(); }, this, [this, ax](bool mic) {
        // The microphone answer arrives later, from a task. If polling stopped meanwhile, by
        // closing or dismissal, it is dropped and cannot schedule a dismissal.
        if (poll_.isActive())
            applyState(ax, mic);
    });
}

void RegrantView::applyState(bool ax, bool mic)
{
    // The signal is sent only on a change, so a tick with the same answers does not refresh the
    // view.
    if (ax != axNow_ || mic != micNow_) {
        axNow_ = ax;
        micNow_ = mic;
        emit stateChanged();
    }
    if (ax && mic) {
        // Stopped before scheduling, so an answer still under way finds the timer inactive and
        // does not schedule a second dismissal.
        poll_.stop();
        QPointer<RegrantView> self(this);
        // The model may be deleted during the delay, for instance after a click on the button,
        // hence the guarded pointer.
        env_.schedule(autoDismissMs, [self] {
            if (self)
                self->dismiss();
        });
    }
}

bool RegrantView::openSettings(int permission)
{
    return env_.openSettings(Permission(permission));
}

void RegrantView::dismiss()
{
    poll_.stop();
    // Taking onDismiss out before the call makes it run once; a second dismiss(), such as the
    // scheduled one after a click, only writes the marker again.
    if (auto done = std::exchange(onDismiss, nullptr))
        done();
    else
        markDone();
}
