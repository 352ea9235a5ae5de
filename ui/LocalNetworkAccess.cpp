/*
 * Vets each request at the moment the manager would create it. Addresses that allowed() accepts go
 * to Qt unchanged; the rest are swapped for an empty address, so the caller still gets a reply
 * object to wait on.
 */
#include "LocalNetworkAccess.h"

#include "AppLog.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

class LocalNetworkAccessManager final : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override
    {
        if (LocalNetworkAccess::allowed(request.url()))
            return QNetworkAccessManager::createRequest(operation, request, data);
        appLog(u"[Murmo] Window asked for a remote resource, refused: "_s + request.url().host());
        // An address without a scheme: the manager answers with an error reply of its own,
        // without opening a connection.
        QNetworkRequest refused(request);
        refused.setUrl(QUrl());
        return QNetworkAccessManager::createRequest(operation, refused, nullptr);
    }
};

} // namespace

QNetworkAccessManager *LocalNetworkAccess::create(QObject *parent)
{
    return new LocalNetworkAccessManager(parent);
}

bool LocalNetworkAccess::allowed(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == u"file" || scheme == u"qrc" || scheme == u"data" || (scheme.isEmpty() && url.path().startsWith(u':'));
}
