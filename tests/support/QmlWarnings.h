/*
 * Swaps in a process-wide Qt message handler for the object's lifetime, keeps the matching
 * messages and passes messages on to the handler it replaced.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The QML warnings ("File.qml:N: TypeError: ...") logged while it lives; they are still logged.
//   QmlWarnings warnings; ... EXPECT_EQ(warnings.lines, QStringList());
class QmlWarnings
{
public:
    QmlWarnings()
    {
        current = this;
        previous = qInstallMessageHandler(&QmlWarnings::handle);
    }
    ~QmlWarnings()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    QmlWarnings(const QmlWarnings &) = delete;
    QmlWarnings &operator=(const QmlWarnings &) = delete;

    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // The severity is not looked at: "Main.qml:12: x" is kept, "Main.qml loaded" is not.
        if (current && message.contains(QLatin1String(".qml:")))
            current->lines << message;
        if (current && current->previous)
            current->previous(type, context, message);
    }
    // Qt takes a plain function pointer, so the static handler reaches the object through this.
    static inline QmlWarnings *current = nullptr;
    QtMessageHandler previous = nullptr;
};
