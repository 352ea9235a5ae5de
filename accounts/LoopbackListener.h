#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <deque>
#include <memory>
#include <optional>

class QTcpServer;

// The browser's way back into a Google sign-in: a TCP listener on 127.0.0.1 at a port the
// system picks (the redirect address names 127.0.0.1 too, not "localhost", which may resolve
// to ::1 first). Each connection is read up to the end of its request head (at most 8192
// bytes); a request whose target holds a "code" and the expected "state" is answered with a
// redirect to the success page and reported once through codeReceived(); one that holds an
// "error" and the expected "state" (the user refused consent) gets the "Login failed" page and
// is reported once through refused(); every other request gets the "Login failed" page and
// the listener keeps waiting. A connection that sends no
// complete request within `readTimeoutMs` is closed without a reply.
//
// At most maxOpenConnections are held open at once: a new one beyond that closes the oldest
// that has sent nothing yet (else the oldest), so that a flood of idle connections costs each
// event a bounded amount of work and the program's descriptors stay free, while a browser's
// request, sent at once on its connection, is read.
//
// Lives on the main thread (Qt's sockets are event driven; nothing here blocks). Connections
// outlive the listener, so a reply already under way still reaches the browser after close().
class LoopbackListener final : public QObject
{
    Q_OBJECT
public:
    struct Params {
        QString successPageURL;
        QString expectedState;
        int readTimeoutMs = 10'000;
    };

    explicit LoopbackListener(Params params, QObject *parent = nullptr);
    ~LoopbackListener() override;

    // Starts listening; false and `error` when the socket cannot be made.
    bool listen(QString *error);
    quint16 port() const;
    // Stops accepting connections; idempotent.
    void close();

    // The exact bytes sent back.
    static QByteArray redirectReply(const QString &successPageURL);
    static QByteArray failureReply();

    // The authorization code of a request head, when its target carries one together with a
    // "state" equal to `expectedState` (an empty code counts); nothing otherwise.
    static std::optional<QString> codeFromRequest(const QByteArray &head, const QString &expectedState);
    // The "error" of a request head whose target carries it with the expected "state" and no
    // "code"; nothing otherwise.
    static std::optional<QString> errorFromRequest(const QByteArray &head, const QString &expectedState);

    // The address the listener binds, as the redirect address must name it.
    static constexpr const char *host = "127.0.0.1";
    static constexpr int maxOpenConnections = 32;

signals:
    void codeReceived(const QString &code);
    void refused(const QString &error);

private:
    // One connection being read: what came so far, and whether it is over (answered, timed out
    // or closed).
    struct Reading {
        QPointer<QTcpSocket> socket;
        QByteArray head;
        bool done = false;
    };

    void accept();
    void makeRoom();
    void handleRequest(QTcpSocket *socket, const QByteArray &head);

    const Params params_;
    QTcpServer *server_ = nullptr;
    bool reported_ = false;
    std::deque<std::shared_ptr<Reading>> open_; // oldest first
};
