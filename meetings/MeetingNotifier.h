#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

// Posts the program's own desktop notifications with one action button and reports the
// user's answers. The calendar watcher posts through it; DesktopMeetingNotifier is the real
// one (freedesktop notifications), tests use a fake.
class MeetingNotifier
{
public:
    struct Notification
    {
        QString identifier;         // the request's own identifier
        QString title;
        QString body;
        QString categoryIdentifier; // must have been registered
        QVariantMap userInfo;
    };

    struct Response
    {
        QString categoryIdentifier;
        QString actionIdentifier;   // a registered action, or defaultActionIdentifier
        QVariantMap userInfo;
    };

    // The answer when the user clicks the notification itself.
    static inline const QString defaultActionIdentifier = QStringLiteral("default");

    virtual ~MeetingNotifier() = default;

    // Replaces every registered category by this one with its one action.
    virtual void registerCategory(const QString &categoryIdentifier, const QString &actionIdentifier,
                                  const QString &actionTitle) = 0;
    // Shows the notification at once, without sound; a failure is not reported.
    virtual void add(const Notification &notification) = 0;
    // `handler` is called on the main thread for every answer to a notification of ours.
    virtual void setResponseHandler(std::function<void(const Response &)> handler) = 0;
};
