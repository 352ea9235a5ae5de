#pragma once

#include <QQmlNetworkAccessManagerFactory>

// The network access of the program's QML engine: files and compiled-in resources only. Every
// other address a window might name (an image in a text drawn as rich text, an Image source,
// a style sheet) is refused before any connection is made, so no window ever tells an outside
// server that it was opened. The windows' own remote work (sign-in, the backend, the language
// models) runs in C++ clients, not in QML.
//
// A refused request ends at once with QNetworkReply::ProtocolUnknownError.
class LocalNetworkAccess final : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;

    // Whether the engine may load `url`: "file", "qrc" and "data" addresses (and the scheme's
    // resource alias ":/...").
    static bool allowed(const QUrl &url);
};
