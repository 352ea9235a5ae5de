#pragma once

#include "AccountKeychain.h"
#include "TestEnvironment.h"

#include <QByteArray>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

// A keyring in memory for the flow tests; `failSaves` makes every save a silent no-op, as
// KeychainHelper::save behaves without a Secret Service.
struct MemoryKeychain {
    std::mutex mutex;
    std::map<QString, QString> items;
    bool failSaves = false;
    std::function<void()> beforeSave;   // runs on the saving thread, outside the lock

    AccountKeychain functions()
    {
        return {
            .save = [this](const QString &key, const QString &value) {
                if (beforeSave)
                    beforeSave();
                std::lock_guard lock(mutex);
                if (!failSaves)
                    items[key] = value;
            },
            .load = [this](const QString &key) -> std::optional<QString> {
                std::lock_guard lock(mutex);
                const auto it = items.find(key);
                return it == items.end() ? std::nullopt : std::optional<QString>(it->second);
            },
            .remove = [this](const QString &key) {
                std::lock_guard lock(mutex);
                items.erase(key);
            },
        };
    }
    std::map<QString, QString> snapshot()
    {
        std::lock_guard lock(mutex);
        return items;
    }
};

// What a browser gets back for `request` from the loopback listener at `port`: everything the
// listener sent until it closed the connection. The socket runs on the event loop, as the
// listener does.
inline QByteArray browse(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    TestEnvironment::waitFor([&] {
        return socket.state() == QAbstractSocket::ConnectedState || socket.state() == QAbstractSocket::UnconnectedState;
    });
    if (socket.state() != QAbstractSocket::ConnectedState)
        return "not connected";
    socket.write(request);
    TestEnvironment::waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    received += socket.readAll();
    return received;
}

inline QByteArray getRequest(const QByteArray &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nUser-Agent: test\r\nAccept: */*\r\n\r\n";
}

inline QString queryValue(const QUrl &url, const QString &key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

inline QString formValue(const std::string &body, const QString &key)
{
    return QUrlQuery(QString::fromStdString(body)).queryItemValue(key, QUrl::FullyDecoded);
}
