#include "LoopbackListener.h"

#include <QHash>
#include <QHostAddress>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

constexpr qsizetype maxRequestBytes = 8192;

} // namespace

LoopbackListener::LoopbackListener(Params params, QObject *parent)
    : QObject(parent), params_(std::move(params)), server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &LoopbackListener::accept);
    // QTcpServer stops accepting after a failed accept (no descriptor left, for one): the
    // browser's redirect must still get through once descriptors are free again.
    connect(server_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        QTimer::singleShot(100, this, [this] {
            if (server_->isListening())
                server_->resumeAccepting();
        });
    });
}

LoopbackListener::~LoopbackListener() = default;

bool LoopbackListener::listen(QString *error)
{
    if (server_->listen(QHostAddress(QLatin1String(host)), 0))
        return true;
    if (error)
        *error = server_->errorString();
    return false;
}

quint16 LoopbackListener::port() const
{
    return server_->isListening() ? server_->serverPort() : 0;
}

void LoopbackListener::close()
{
    server_->close();
}

QByteArray LoopbackListener::redirectReply(const QString &successPageURL)
{
    return "HTTP/1.1 302 Found\r\nLocation: " + successPageURL.toUtf8() + "\r\nContent-Length: 0\r\n\r\n";
}

QByteArray LoopbackListener::failureReply()
{
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"
                             "<html><body><h2>Login failed</h2><p>Please try again.</p></body></html>");
}

namespace {

// The first value of each query item of a request head's target that carries `expectedState`
// as its "state"; nothing when the state is missing or different. By hand rather than
// QUrlQuery: "code" without "=" has no value, "code=" an empty one.
std::optional<QHash<QString, QString>> redirectQuery(const QByteArray &head, const QString &expectedState)
{
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QByteArray firstLine = head.left(lineEnd < 0 ? head.size() : lineEnd);
    QList<QByteArray> pieces;
    for (const QByteArray &piece : firstLine.split(' ')) {
        if (!piece.isEmpty())
            pieces.append(piece);
    }
    if (pieces.size() < 2)
        return std::nullopt;
    const QUrl url(QStringLiteral("http://localhost") + QString::fromUtf8(pieces.at(1)), QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;

    QHash<QString, QString> items;
    for (const QString &item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = QUrl::fromPercentEncoding(item.left(eq).toUtf8());
        if (!items.contains(name))
            items.insert(name, QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8()));
    }
    const auto state = items.constFind(QStringLiteral("state"));
    if (state == items.constEnd() || expectedState.isEmpty() || *state != expectedState)
        return std::nullopt;
    return items;
}

} // namespace

std::optional<QString> LoopbackListener::codeFromRequest(const QByteArray &head, const QString &expectedState)
{
    const auto items = redirectQuery(head, expectedState);
    if (!items)
        return std::nullopt;
    const auto code = items->constFind(QStringLiteral("code"));
    if (code == items->constEnd())
        return std::nullopt;
    return *code;
}

std::optional<QString> LoopbackListener::errorFromRequest(const QByteArray &head, const QString &expectedState)
{
    const auto items = redirectQuery(head, expectedState);
    if (!items || items->contains(QStringLiteral("code")))
        return std::nullopt;
    const auto error = items->constFind(QStringLiteral("error"));
    if (error == items->constEnd())
        return std::nullopt;
    return *error;
}

// Ends a connection without a reply; what is left of it goes once control is back in the loop.
static void drop(QTcpSocket *socket)
{
    socket->abort();
    socket->deleteLater();
}

void LoopbackListener::makeRoom()
{
    std::erase_if(open_, [](const std::shared_ptr<Reading> &reading) { return reading->done || !reading->socket; });
    if (qsizetype(open_.size()) < maxOpenConnections)
        return;
    // The oldest that has sent nothing, else the oldest.
    auto victim = std::find_if(open_.begin(), open_.end(), [](const auto &reading) { return reading->head.isEmpty(); });
    if (victim == open_.end())
        victim = open_.begin();
    (*victim)->done = true;
    drop((*victim)->socket);
    open_.erase(victim);
}

void LoopbackListener::accept()
{
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        makeRoom();
        // The socket is its own owner from here on, so that closing the listener never cuts a
        // reply short; the read time-out bounds its life.
        socket->setParent(nullptr);
        auto reading = std::make_shared<Reading>();
        reading->socket = socket;
        open_.push_back(reading);
        // Set before anything ends the socket: a socket that is aborted or destroyed still
        // emits readChannelFinished and disconnected, and nothing may read it then.
        connect(socket, &QTcpSocket::disconnected, socket, [socket, reading] {
            reading->done = true;
            socket->deleteLater();
        });
        QTimer::singleShot(params_.readTimeoutMs, socket, [socket, reading] {
            reading->done = true;
            drop(socket);
        });
        const auto readMore = [this, socket, reading](bool atEnd) {
            if (reading->done)
                return;
            reading->head.append(socket->read(maxRequestBytes - reading->head.size()));
            const bool complete = reading->head.contains("\r\n\r\n") || reading->head.size() >= maxRequestBytes;
            if (!complete && !(atEnd && !reading->head.isEmpty()))
                return;
            reading->done = true;
            handleRequest(socket, reading->head.left(maxRequestBytes));
        };
        connect(socket, &QTcpSocket::readyRead, this, [readMore] { readMore(false); });
        connect(socket, &QTcpSocket::readChannelFinished, this, [readMore] { readMore(true); });
        if (socket->bytesAvailable() > 0)
            readMore(false);
    }
}

void LoopbackListener::handleRequest(QTcpSocket *socket, const QByteArray &head)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(head);
    if (decoder.hasError()) {
        // Not a request this listener can read; no reply.
        drop(socket);
        return;
    }
    std::optional<QString> code;
    std::optional<QString> refusal;
    if (!reported_) {
        code = codeFromRequest(head, params_.expectedState);
        if (!code)
            refusal = errorFromRequest(head, params_.expectedState);
    }
    socket->write(code ? redirectReply(params_.successPageURL) : failureReply());
    socket->disconnectFromHost();
    if (code) {
        reported_ = true;
        emit codeReceived(*code);
    } else if (refusal) {
        reported_ = true;
        emit refused(*refusal);
    }
}
