#pragma once

#include "MeetingNotifier.h"

#include <QHash>
#include <QObject>

class DesktopNotifications;

// MeetingNotifier over the desktop's notification server (org.freedesktop.Notifications):
// the category's action becomes the notification's action button, a click on the
// notification is its "default" action. Only answers to notifications this object posted are
// reported. Main thread only.
class DesktopMeetingNotifier final : public QObject, public MeetingNotifier
{
public:
    explicit DesktopMeetingNotifier(QObject *parent = nullptr);
    ~DesktopMeetingNotifier() override;

    void registerCategory(const QString &categoryIdentifier, const QString &actionIdentifier,
                          const QString &actionTitle) override;
    void add(const Notification &notification) override;
    void setResponseHandler(std::function<void(const Response &)> handler) override;

private:
    struct Category
    {
        QString identifier;
        QString actionIdentifier;
        QString actionTitle;
    };
    struct Posted
    {
        QString categoryIdentifier;
        QVariantMap userInfo;
    };

    static constexpr int maxPosted = 64;

    DesktopNotifications *notifications_;
    Category category_;
    QHash<uint, Posted> posted_;
    std::function<void(const Response &)> handler_;
};
