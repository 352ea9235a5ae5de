/*
 * Posts meeting notifications and leads the user's answers back to the handler. add() sends a
 * request, and once the server returns its id, the category and user info are stored under that
 * id. An invoked action is looked up there, and a closed notification drops its entry.
 */
#include "DesktopMeetingNotifier.h"

#include "DesktopNotifications.h"

#include <algorithm>

DesktopMeetingNotifier::DesktopMeetingNotifier(QObject *parent)
    : QObject(parent), notifications_(new DesktopNotifications(this))
{
    connect(notifications_, &DesktopNotifications::actionInvoked, this,
            [this](uint id, const QString &key) {
                const auto it = posted_.constFind(id);
                if (it == posted_.constEnd())
                    return; // not ours
                // The response holds its own copies, so it stays valid if the handler changes the
                // stored entries.
                const Response response{it->categoryIdentifier, key, it->userInfo};
                if (handler_)
                    handler_(response);
            });
    connect(notifications_, &DesktopNotifications::closed, this,
            [this](uint id, uint) { posted_.remove(id); });
}

DesktopMeetingNotifier::~DesktopMeetingNotifier() = default;

void DesktopMeetingNotifier::registerCategory(const QString &categoryIdentifier,
                                              const QString &actionIdentifier,
                                              const QString &actionTitle)
{
    // One category is held at a time: registering another replaces it, and notifications already
    // posted keep their buttons.
    category_ = {categoryIdentifier, actionIdentifier, actionTitle};
}

void DesktopMeetingNotifier::add(const Notification &notification)
{
    DesktopNotifications::Request request;
    request.appIcon = QStringLiteral("orvella");
    request.summary = notification.title;
    request.body = notification.body;
    // The button appears only if the category was registered before this call. Actions are a flat
    // list of key and label pairs, so both must be appended together.
    if (notification.categoryIdentifier == category_.identifier && !category_.actionIdentifier.isEmpty())
        request.actions << category_.actionIdentifier << category_.actionTitle;
    // The click on the notification itself; servers that show it as a button show "Open".
    request.actions << defaultActionIdentifier << QStringLiteral("Open");
    request.hints.insert(QStringLiteral("suppress-sound"), true);
    request.hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("orvella"));
    // Copied into the callback, since `notification` may be gone by the time the id arrives.
    const Posted posted{notification.categoryIdentifier, notification.userInfo};
    notifications_->notify(request, [this, posted](uint id) {
        if (id == 0)
            return;
        posted_.insert(id, posted);
        // A server that never reports closed notifications must not make the list grow
        // without end: the oldest (lowest id) goes first.
        while (posted_.size() > maxPosted)
            posted_.remove(*std::min_element(posted_.keyBegin(), posted_.keyEnd()));
    });
}

void DesktopMeetingNotifier::setResponseHandler(std::function<void(const Response &)> handler)
{
    handler_ = std::move(handler);
}
