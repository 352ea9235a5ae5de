#include "LoopbackListener.h"

#include <QHostAddress>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

constexpr qsizetype maxRequestBytes = 8192;

} // namespace

LoopbackListener::LoopbackListener(Params params, QObject *parent)
    : QObject(parent), params_(std::move(params)), server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &LoopbackListener::accept);
}

LoopbackListener::~LoopbackListener() = default;

bool LoopbackListener::listen(QString *error)
{
    if (server_->listen(QHostAddress::LocalHost, 0))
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

std::optional<QString> LoopbackListener::codeFromRequest(const QByteArray &head, const QString &expectedState)
{
    const QByteArray firstLine = head.left(head.indexOf("\r\n") < 0 ? head.size() : head.indexOf("\r\n"));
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

    // By hand rather than QUrlQuery: "code" without "=" has no value, "code=" an empty one.
    std::optional<QString> code;
    std::optional<QString> state;
    for (const QString &item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding((eq < 0 ? item : item.left(eq)).toUtf8());
        if (eq < 0)
            continue;
        const QString value = QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8());
        if (name == u"code" && !code)
            code = value;
        else if (name == u"state" && !state)
            state = value;
    }
    if (!code || !state || expectedState.isEmpty() || *state != expectedState)
        return std::nullopt;
    return code;
}

void LoopbackListener::accept()
{
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        // The socket is its own owner from here on, so that closing the listener never cuts a
        // reply short; the read time-out bounds its life.
        socket->setParent(nullptr);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(params_.readTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        auto buffer = std::make_shared<QByteArray>();
        auto handled = std::make_shared<bool>(false);
        const auto readMore = [this, socket, buffer, handled](bool atEnd) {
            if (*handled)
                return;
            buffer->append(socket->read(maxRequestBytes - buffer->size()));
            const bool complete = buffer->contains("\r\n\r\n") || buffer->size() >= maxRequestBytes;
            if (!complete && !(atEnd && !buffer->isEmpty()))
                return;
            *handled = true;
            handleRequest(socket, buffer->left(maxRequestBytes));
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
        socket->abort();
        socket->deleteLater();
        return;
    }
    std::optional<QString> code;
    if (!reported_)
        code = codeFromRequest(head, params_.expectedState);
    socket->write(code ? redirectReply(params_.successPageURL) : failureReply());
    socket->disconnectFromHost();
    if (code) {
        reported_ = true;
        emit codeReceived(*code);
    }
}
