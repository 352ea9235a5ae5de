#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// What a message window (MessageWindow.qml) shows: a title, a text and one "OK". The text is
// rich text built by its sender from escaped parts; its links open in the browser, and only
// http and https links are followed. Main thread only.
class MessageViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by MessageWindow")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    struct Content
    {
        QString title;
        QString text; // rich text, every outside value in it escaped
    };

    // `onClose` runs at "OK", Return or Escape; `openUrl` opens a followed link (empty: none).
    MessageViewModel(Content content, std::function<void()> onClose, std::function<void(const QString &url)> openUrl,
                     QObject *parent = nullptr);

    QString title() const { return content_.title; }
    QString text() const { return content_.text; }

    Q_INVOKABLE void close();
    Q_INVOKABLE void openLink(const QString &link);

private:
    const Content content_;
    const std::function<void()> onClose_;
    const std::function<void(const QString &)> openUrl_;
};
