/*
 * Shows one call card at a time and runs it from fade-in to deletion. Both show calls go through
 * present(), which builds card and window, starts the fade and arms the hide timer; the timer and
 * both buttons end in hide(). panel_ points at the current card's window only: it is emptied
 * before a window is faded out or replaced, so a departing window is not mistaken for the current
 * one.
 */
#include "CallPromptWindow.h"

#include "CallPromptCard.h"
#include "OpacityFade.h"
#include "RoundedWindowShape.h"
#include "UiEngine.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

constexpr int cardWidth = 400;
constexpr int cardHeight = 74;
constexpr int topMargin = 12;

QQuickItem *content(QQuickWindow *window)
{
    if (auto *item = window->findChild<QQuickItem *>(u"content"_s))
        return item;
    return window->contentItem();
}

// Fades `target`'s opacity to `to`, then runs `finished`.
void fade(QQuickItem *target, qreal to, int durationMs, std::function<void()> finished = {})
{
    QPropertyAnimation *animation = opacityFade(target, to, durationMs);
    // The target is the connection's context, so `finished` is not run once the target is gone.
    if (finished)
        QObject::connect(animation, &QPropertyAnimation::finished, target, std::move(finished));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

CallPromptWindow::CallPromptWindow(QObject *parent)
    : QObject(parent), hideWork_(new QTimer(this))
{
    hideWork_->setSingleShot(true);
    connect(hideWork_, &QTimer::timeout, this, [this] { hide(); });
}

CallPromptWindow::~CallPromptWindow()
{
    // Windows still fading out go too.
    for (QQuickWindow *window : findChildren<QQuickWindow *>())
        delete window;
}

CallPromptCard *CallPromptWindow::card() const
{
    return panel_ ? panel_->findChild<CallPromptCard *>() : nullptr;
}

void CallPromptWindow::showCallStarted(CallApp app, std::function<void()> onRecord)
{
    present(CallPromptCard::callStarted(app), std::move(onRecord), timings.callStartedMs);
}

void CallPromptWindow::showCallEnded(CallApp app, std::function<void()> onOpen)
{
    present(CallPromptCard::callEnded(app), std::move(onOpen), timings.callEndedMs);
}

void CallPromptWindow::present(CallPromptCard::Content text, std::function<void()> onPrimary, int durationMs)
{
    // Either button hides the card first; the main one then does its work.
    QPointer<CallPromptWindow> self(this);
    // The card has no parent until its window exists, so the early returns below delete it by
    // hand.
    auto *card = new CallPromptCard(
        std::move(text),
        [self, onPrimary = std::move(onPrimary)] {
            if (self)
                self->hide();
            if (onPrimary)
                onPrimary();
        },
        [self] {
            if (self)
                self->hide();
        });

    // Otherwise the previous card's timer could hide the new one early.
    hideWork_->stop();
    if (panel_) {
        // Replaced at once, without a fade.
        QQuickWindow *old = panel_;
        panel_.clear();
        old->hide();
        old->deleteLater();
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        delete card;
        return;
    }
    const QRect area = screen->availableGeometry();
    // On a work area 1920 wide starting at x 0, the left edge is (1920 - 400) / 2 = 760.
    const QRect frame(area.x() + (area.width() - cardWidth) / 2, area.top() + topMargin, cardWidth, cardHeight);

    // Placed before the native window is made, with an alpha channel, on every workspace.
    QQuickWindow *window = UiEngine::shared().createWindow(UiEngine::qmlUrl(u"cards/CallPromptCard.qml"_s), card,
                                                           {.geometry = frame});
    if (!window) {
        delete card;
        return;
    }
    // QWindow has its own setParent, which embeds one window in another; the qualified call sets
    // plain object ownership, which the destructor's search relies on.
    window->QObject::setParent(this);
    card->setParent(window);
    RoundedWindowShape::apply(window, 14); // the card's corner radius, where no compositor runs

    QQuickItem *target = content(window);
    // Set before show() so the card does not flash at full opacity; the fade then starts from 0.
    target->setOpacity(0);
    window->show(); // not activated: the window does not accept the focus
    fade(target, 1.0, timings.fadeInMs);
    panel_ = window;
    // The time on screen includes the fade-in.
    hideWork_->start(durationMs);
}

void CallPromptWindow::hide()
{
    hideWork_->stop();
    if (!panel_)
        return;
    QPointer<QQuickWindow> window = panel_;
    panel_.clear();
    // A hide during the fade-in replaces that animation and goes down from the opacity reached,
    // say 0.4 to 0.
    fade(content(window), 0.0, timings.fadeOutMs, [window] {
        if (window) {
            window->hide();
            window->deleteLater();
        }
    });
}
