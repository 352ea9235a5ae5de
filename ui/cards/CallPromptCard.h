#pragma once

#include "CallApp.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// What the call-prompt card shows and does: the call application (its icon), a title, one
// line of detail, the main button and an optional second one. The QML view (CallPromptCard.qml,
// beside this file) only draws these and calls primaryClicked()/secondaryClicked().
class CallPromptCard final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by CallPromptWindow")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString detail READ detail CONSTANT)
    Q_PROPERTY(QString primary READ primary CONSTANT)
    Q_PROPERTY(QString secondary READ secondary CONSTANT)   // empty: one button
    Q_PROPERTY(QString iconSource READ iconSource CONSTANT) // empty: the video symbol

public:
    struct Content
    {
        CallApp app = CallApp::zoom;
        QString title;
        QString detail;
        QString primary;
        QString secondary;
    };

    // "<short name> call started" / "Record it and get notes after." / "Record" / "Not now".
    static Content callStarted(CallApp app);
    // "<short name> call ended" / "Recording saved. Your notes are on the way." / "Open".
    static Content callEnded(CallApp app);

    CallPromptCard(Content content, std::function<void()> onPrimary, std::function<void()> onSecondary,
                   QObject *parent = nullptr);

    QString title() const { return content_.title; }
    QString detail() const { return content_.detail; }
    QString primary() const { return content_.primary; }
    QString secondary() const { return content_.secondary; }
    QString iconSource() const { return iconSource_; }
    CallApp app() const { return content_.app; }

    Q_INVOKABLE void primaryClicked();
    Q_INVOKABLE void secondaryClicked();

private:
    Content content_;
    QString iconSource_;
    std::function<void()> onPrimary_;
    std::function<void()> onSecondary_;
};
