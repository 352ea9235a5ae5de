#include "WelcomeBack.h"

#include "ActivationPolicy.h"
#include "HotkeyInfo.h"
#include "RoundedWindowShape.h"
#include "Tasks.h"
#include "UiEngine.h"
#include "WindowActivation.h"
#include "X11WindowHints.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QQuickView>
#include <QScreen>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr quint64 shiftFlag = 0x20000;
constexpr quint64 controlFlag = 0x40000;
constexpr quint64 optionFlag = 0x80000;
constexpr quint64 commandFlag = 0x100000;
constexpr quint64 fnFlag = 0x800000;
} // namespace

WelcomeBackView::WelcomeBackView(QObject *parent) : QObject(parent)
{
    countdown_.setInterval(tickMs);
    connect(&countdown_, &QTimer::timeout, this, [this] {
        if (!tick())
            countdown_.stop();
    });
}

QString WelcomeBackView::greetingLine() const
{
    const int hour = now.hour();
    const QString greeting = hour < 12 ? u"Good morning"_s : hour < 17 ? u"Good afternoon"_s : u"Good evening"_s;
    if (!name.isEmpty())
        return greeting + u", "_s + name + u". Ready when you are."_s;
    return greeting + u". Ready when you are."_s;
}

QString WelcomeBackView::statsLine() const
{
    const QString words = locale.toString(weekWords) + u" words this week"_s;
    if (minutesSaved < 1)
        return words;
    return words + u" · "_s + QString::number(minutesSaved) + u" min saved"_s;
}

QString WelcomeBackView::streakBadge() const
{
    return streak >= 2 ? QString::number(streak) + u"-day streak"_s : QString();
}

QString WelcomeBackView::tip()
{
    return u"Say “new line” or “comma” and it adds them for you."_s;
}

void WelcomeBackView::setHovering(bool hovering)
{
    if (hovering_ == hovering)
        return;
    hovering_ = hovering;
    // Time stands still while the pointer is on the card: the countdown's timer rests until
    // the pointer leaves, so a card left under the pointer wakes nothing.
    if (hovering_)
        countdown_.stop();
    else if (started_ && !dismissed_)
        countdown_.start();
    emit hoveringChanged();
}

void WelcomeBackView::start()
{
    if (started_)
        return;
    started_ = true;
    timeLeft_ = autoDismissAfter;
    if (!hovering_)
        countdown_.start();
}

bool WelcomeBackView::tick()
{
    if (dismissed_)
        return false;
    if (!started_) {
        started_ = true;
        timeLeft_ = autoDismissAfter;
    }
    if (!hovering_) {
        timeLeft_ -= 0.05;
        const double remaining = std::max(0.0, timeLeft_ / autoDismissAfter);
        if (remaining != remaining_) {
            remaining_ = remaining;
            emit remainingChanged();
        }
    }
    if (timeLeft_ > 0)
        return true;
    dismiss();
    return false;
}

void WelcomeBackView::dismiss()
{
    if (dismissed_)
        return;
    dismissed_ = true;
    countdown_.stop();
    emit dismissedChanged();
    if (onDismiss)
        onDismiss();
}

void WelcomeBackView::open()
{
    if (dismissed_)
        return;
    dismiss();
    if (onOpen)
        onOpen();
}

void WelcomeBackView::handleModifiers(quint64 flags)
{
    // "fn" never reaches X11 and is treated as Left Control (HotkeyInfo keeps its own bit).
    const quint64 wanted = hotkeyFlag == fnFlag ? controlFlag : hotkeyFlag;
    if (wanted != 0 && (flags & wanted) == wanted)
        dismiss();
}

quint64 WelcomeBackView::flagsFromQt(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= shiftFlag;
    if (modifiers & Qt::ControlModifier)
        flags |= controlFlag;
    if (modifiers & Qt::AltModifier)
        flags |= optionFlag;
    if (modifiers & Qt::MetaModifier)
        flags |= commandFlag;
    return flags;
}

bool WelcomeBackView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        // A modifier key's own press does not carry its modifier yet in every platform plug-in.
        auto *key = static_cast<QKeyEvent *>(event);
        Qt::KeyboardModifiers modifiers = key->modifiers();
        switch (key->key()) {
        case Qt::Key_Control: modifiers |= Qt::ControlModifier; break;
        case Qt::Key_Shift: modifiers |= Qt::ShiftModifier; break;
        case Qt::Key_Alt: case Qt::Key_AltGr: modifiers |= Qt::AltModifier; break;
        case Qt::Key_Meta: case Qt::Key_Super_L: case Qt::Key_Super_R: modifiers |= Qt::MetaModifier; break;
        default: break;
        }
        handleModifiers(flagsFromQt(modifiers));
    }
    return QObject::eventFilter(watched, event); // the event goes on unchanged
}

namespace WelcomeBack {

QString firstName(const std::function<std::optional<QString>(const QString &key)> &keychainLoad)
{
    if (!keychainLoad || !keychainLoad(u"google_refresh_token"_s))
        return {};
    const QString full = keychainLoad(u"google_user_name"_s).value_or(QString());
    const QStringList words = full.split(u' ', Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}

namespace {

// What the card shows of the keychain and the statistics, read on a task.
struct Facts
{
    QString name;
    std::optional<Week> week;
};

void showCard(const Facts &facts, const Callbacks &callbacks, const QString &hotkeyName)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        if (callbacks.notShown)
            callbacks.notShown();
        return;
    }
    const QRect area = screen->geometry();

    QQuickView *view = UiEngine::shared().createView();
    view->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    view->setColor(Qt::transparent);
    view->setTitle(u"Welcome back"_s);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    RoundedWindowShape::apply(view, 16); // the card's corner radius, where no compositor runs

    auto *card = new WelcomeBackView(view);
    const QDateTime now = QDateTime::currentDateTime();
    card->name = facts.name;
    const HotkeyInfo hotkey(hotkeyName);
    card->hotkeyLabel = hotkey.label;
    card->hotkeyFlag = hotkey.flag;
    if (facts.week) {
        card->weekWords = facts.week->words;
        card->minutesSaved = facts.week->minutesSaved;
        card->streak = facts.week->streak;
    }
    card->now = now.time();
    QPointer<QQuickView> window(view);
    card->onOpen = callbacks.openHistory;
    card->onDismiss = [dismissed = callbacks.dismissed, window] {
        if (dismissed && window)
            dismissed(window);
    };

    UiEngine::shared().loadView(view, UiEngine::qmlUrl(u"cards/WelcomeBackCard.qml"_s), card);
    view->installEventFilter(card);
    view->setGeometry((area.width() - 400) / 2 + area.x(), (area.height() - 276) / 2 - 100 + area.y(), 400, 276);
    // A card, like the pill: no task-bar button, on every workspace.
    if (QGuiApplication::platformName() == u"xcb"_s)
        X11WindowHints::makeSticky(view->winId());

    ActivationPolicy::set(ActivationPolicy::Policy::Regular);
    const bool take = callbacks.mayTakeFocus && callbacks.mayTakeFocus();
    WindowActivation::show(view, take ? Activation::TakeFocus : Activation::LeaveFocus);
    if (callbacks.shown)
        callbacks.shown(view);
    card->start();
}

} // namespace

void show(Sources sources, Callbacks callbacks, const QString &hotkeyName)
{
    if (!QGuiApplication::primaryScreen()) {
        if (callbacks.notShown)
            callbacks.notShown();
        return;
    }
    // The name comes from the keychain over D-Bus: a few milliseconds a read, over 100 ms for
    // the process's first; the week's figures from the statistics, whose first read at launch
    // grows with the history. Both are read on a task, so the main thread draws on meanwhile;
    // the card is built and shown with the answer.
    runTask([sources = std::move(sources)] {
                return Facts{firstName(sources.keychainLoad),
                             sources.week ? std::optional(sources.week(QDateTime::currentDateTime())) : std::nullopt};
            },
            qApp, [callbacks = std::move(callbacks), hotkeyName](const Facts &facts) {
                showCard(facts, callbacks, hotkeyName);
            });
}

void fadeOut(QWindow *window)
{
    auto *fade = new QPropertyAnimation(window, "opacity", window);
    fade->setDuration(fadeOutMs);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, window, [window] {
        window->hide();
        window->deleteLater();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    ActivationPolicy::set(ActivationPolicy::Policy::Accessory);
}

} // namespace WelcomeBack
