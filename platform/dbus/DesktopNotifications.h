#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

// The desktop's notification server (org.freedesktop.Notifications on the session bus).
//
// notify() never waits: the Notify call is asynchronous and `done` receives the server's id
// for the notification (0 when there is no server or it refused) on the main thread.
// A request's summary and body are plain text. Servers that announce "body-markup" read the body
// as markup (a subset of HTML, images included), so for them the body goes out escaped: a
// calendar title or a file name is shown as written and can never pull in a remote image. The
// server's capabilities are asked once, before the first notification.
// actionInvoked and closed are taken only from the current owner of the service name, so
// another program on the bus cannot fake a click. Main thread only.
class DesktopNotifications final : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QString appName = QStringLiteral("Orvella");
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;     // action key, label, action key, label, ... ("default" = a click)
        QVariantMap hints;
        int expireTimeoutMs = -1; // the server's default
        uint replacesId = 0;      // the id of an earlier notification this one takes the place of
    };

    explicit DesktopNotifications(QObject *parent = nullptr);

    void notify(const Request &request, std::function<void(uint id)> done = {});

    static const QString service;

    // The body as sent to a server with or without the "body-markup" capability.
    static QString bodyFor(const QString &plainBody, bool serverReadsMarkup);

Q_SIGNALS:
    void actionInvoked(uint id, const QString &actionKey);
    void closed(uint id, uint reason);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onClosed(uint id, uint reason);

private:
    struct Pending
    {
        Request request;
        std::function<void(uint id)> done;
    };
    void send(const Request &plain, std::function<void(uint id)> done);
    void sendRaw(const Request &request, std::function<void(uint id)> done);

    std::optional<bool> serverReadsMarkup_; // unknown until the server answered once
    bool askingCapabilities_ = false;
    std::vector<Pending> waiting_;
};
