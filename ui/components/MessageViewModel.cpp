/*
 * Holds a message's content and passes closing and link clicks on to the callbacks it was given,
 * either of which may be empty.
 */
#include "MessageViewModel.h"

#include <QUrl>

MessageViewModel::MessageViewModel(Content content, std::function<void()> onClose,
                                   std::function<void(const QString &)> openUrl, QObject *parent)
    : QObject(parent), content_(std::move(content)), onClose_(std::move(onClose)), openUrl_(std::move(openUrl))
{
}

void MessageViewModel::close()
{
    if (onClose_)
        onClose_();
}

void MessageViewModel::openLink(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (openUrl_ && url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https"))
        openUrl_(url.toString(QUrl::FullyEncoded));
}
