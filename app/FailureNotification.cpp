/*
 * Keeps one failure notice in step between the overlay card and the notification server. post()
 * remembers the texts and sends the request; the server's reply later supplies id_, which both
 * signal handlers compare before acting, so signals about other notifications are dropped.
 * cardIsOurs() then tells whether the card still shows this notice and may be acted on.
 */
#include "FailureNotification.h"

#include "AIResult.h"
#include "DesktopNotifications.h"
#include "OverlayWindow.h"

#include <QClipboard>
#include <QPointer>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {
// NotificationClosed's reason when the user dismissed it.
constexpr uint dismissedByUser = 2;
// The urgency hint's value for low urgency.
constexpr uchar lowUrgency = 0;
} // namespace

const QString FailureNotification::copyAction = u"copy"_s;

FailureNotification::FailureNotification(OverlayWindow &overlay, QObject *parent)
    : QObject(parent), overlay_(overlay), notifications_(new DesktopNotifications(this))
{
    connect(notifications_, &DesktopNotifications::actionInvoked, this, [this](uint id, const QString &action) {
        if (id == 0 || id != id_ || action != copyAction)
            return;
        // The card's own Copy where the card is still open (it shows "Copied"), else the same text.
        if (cardIsOurs())
            overlay_.answer()->copy();
        else if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(copyText_.isEmpty() ? text_ : copyText_, QClipboard::Clipboard);
    });
    connect(notifications_, &DesktopNotifications::closed, this, [this](uint id, uint reason) {
        if (id == 0 || id != id_)
            return;
        // Cleared whatever the reason, so the next post() sends replacesId 0 instead of naming a
        // notification that is gone.
        id_ = 0;
        if (reason == dismissedByUser && cardIsOurs())
            overlay_.hide();
    });
}

void FailureNotification::post(const QString &title, const QString &text, const QString &copyText)
{
    text_ = text;
    copyText_ = copyText;
    DesktopNotifications::Request request;
    request.appIcon = u"orvella"_s;
    request.summary = title;
    request.body = text;
    request.actions = {copyAction, u"Copy"_s};
    request.hints.insert(u"desktop-entry"_s, u"orvella"_s);
    request.hints.insert(u"urgency"_s, QVariant::fromValue(lowUrgency));
    request.replacesId = id_;
    // Replies arrive later: after two quick posts, the reply to number 1 finds posted_ at 2 and is
    // ignored. The guard is tested first because posted_ belongs to an object that may be gone.
    const quint64 posted = ++posted_;
    notifications_->notify(request, [this, guard = QPointer(this), posted](uint id) {
        if (guard && posted == posted_)
            id_ = id;
    });
}

bool FailureNotification::cardIsOurs() const
{
    // A matching text is not enough: a card with an empty alert does not count.
    const AIResult *card = overlay_.answer();
    return card && !card->alert().isEmpty() && card->text() == text_;
}
