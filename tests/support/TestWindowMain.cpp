// orvella-test-window: a real application window for the tests of the session, the kind of
// window that dictated text lands in. It holds a line edit ("line"), a multi-line editor
// ("text") and a password field ("password"), with accessibility on, and is driven through
// lines on standard input (tests/support/TestWindow.h is the client):
//
//   focus FIELD                  give FIELD the keyboard focus
//   set FIELD "JSON string"      replace FIELD's text (the caret goes to the end)
//   caret FIELD N                put the caret at character N
//   select FIELD START LENGTH    select LENGTH characters from START
//   get FIELD                    answers: text "JSON string"
//   title "JSON string"          set the window title
//   stall                        stop answering (the event loop blocks until the process dies)
//   busy MS                      from now on the event loop is busy MS ms at a time with a
//                                5 ms breath between, as a loaded application's: every
//                                answer (accessibility's too) waits up to MS ms
//   keys                         answers: keys "JSON string", the key presses that reached the
//                                focused field since the last `keys`, with the modifiers
//                                the window saw ("Ctrl+C Shift+Left"), and forgets them
//   ignorepaste                  the fields swallow every paste key (Ctrl+V, Ctrl+Shift+V,
//                                Shift+Insert), as an application that binds none would
//   second                       opens a second window of this application (once), holding
//                                the line edit "other"; answers: ok WINDOW-ID once it is mapped
//
// Every command is answered with one line starting with "ok" (or "error ..."). At start it
// prints "ready WINDOW-ID PID" once the window is mapped. Options: --title TEXT,
// --class NAME (the WM_CLASS and application name).
#include <QApplication>
#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <iostream>
#include <unistd.h>

namespace {

QString jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

bool parseJsonString(const QString &quoted, QString *out)
{
    const QJsonDocument doc = QJsonDocument::fromJson(("[" + quoted + "]").toUtf8());
    if (!doc.isArray() || doc.array().size() != 1 || !doc.array().at(0).isString())
        return false;
    *out = doc.array().at(0).toString();
    return true;
}

void reply(const QString &line)
{
    std::cout << line.toStdString() << std::endl;
}

// Records the key presses that reach the focused widget, and swallows paste keys when told.
class KeyRecorder final : public QObject
{
public:
    QStringList seen;
    bool ignorePaste = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta:
        case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_AltGr:
            return false; // a modifier alone is no chord
        default:
            break;
        }
        const QKeySequence sequence(key->keyCombination());
        seen << sequence.toString(QKeySequence::PortableText);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool paste = key->matches(QKeySequence::Paste)
            || (key->key() == Qt::Key_V && mods == (Qt::ControlModifier | Qt::ShiftModifier))
            || (key->key() == Qt::Key_Insert && mods == Qt::ShiftModifier);
        return ignorePaste && paste;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QString appName = QStringLiteral("orvella-test-window");
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--class") == 0)
            appName = QString::fromLocal8Bit(argv[i + 1]);
    }
    // Accessibility for Qt widgets is on when the AT-SPI bus is enabled; force it anyway.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication::setApplicationName(appName);
    QApplication::setDesktopSettingsAware(false);
    QApplication app(argc, argv);

    QCommandLineParser parser;
    QCommandLineOption titleOption(QStringLiteral("title"), QStringLiteral("window title"),
                                   QStringLiteral("text"), QStringLiteral("Orvella test window"));
    QCommandLineOption classOption(QStringLiteral("class"), QStringLiteral("WM_CLASS"),
                                   QStringLiteral("name"));
    parser.addOption(titleOption);
    parser.addOption(classOption);
    parser.process(app);

    KeyRecorder keys;
    app.installEventFilter(&keys);

    QWidget window;
    window.setWindowTitle(parser.value(titleOption));
    auto *layout = new QVBoxLayout(&window);
    auto *line = new QLineEdit(&window);
    line->setObjectName(QStringLiteral("line"));
    line->setAccessibleName(QStringLiteral("line"));
    auto *text = new QTextEdit(&window);
    text->setObjectName(QStringLiteral("text"));
    text->setAccessibleName(QStringLiteral("text"));
    text->setAcceptRichText(false);
    auto *password = new QLineEdit(&window);
    password->setObjectName(QStringLiteral("password"));
    password->setAccessibleName(QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(line);
    layout->addWidget(text);
    layout->addWidget(password);
    window.resize(480, 320);

    // The second window, made by `second`.
    std::unique_ptr<QWidget> secondWindow;
    QLineEdit *other = nullptr;

    auto field = [&](const QString &name) -> QWidget * {
        if (name == QLatin1String("other"))
            return other;
        if (name == QLatin1String("line"))
            return line;
        if (name == QLatin1String("text"))
            return text;
        if (name == QLatin1String("password"))
            return password;
        return nullptr;
    };
    auto fieldText = [&](QWidget *w) {
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            return edit->text();
        return static_cast<QTextEdit *>(w)->toPlainText();
    };

    auto handle = [&](const QString &input) {
        const QString command = input.section(QLatin1Char(' '), 0, 0);
        const QString rest = input.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("stall")) {
            reply(QStringLiteral("ok"));
            for (;;)
                QThread::sleep(1);
        }
        if (command == QLatin1String("busy")) {
            const int busyMs = rest.toInt();
            auto *timer = new QTimer(&app);
            timer->setInterval(5);
            QObject::connect(timer, &QTimer::timeout, [busyMs] { QThread::msleep(busyMs); });
            timer->start();
            reply(QStringLiteral("ok"));
            return;
        }
        if (command == QLatin1String("keys")) {
            reply(QStringLiteral("keys ") + jsonString(keys.seen.join(QLatin1Char(' '))));
            keys.seen.clear();
            return;
        }
        if (command == QLatin1String("second")) {
            if (!secondWindow) {
                secondWindow = std::make_unique<QWidget>();
                secondWindow->setWindowTitle(window.windowTitle() + QStringLiteral(" (second)"));
                auto *secondLayout = new QVBoxLayout(secondWindow.get());
                other = new QLineEdit(secondWindow.get());
                other->setObjectName(QStringLiteral("other"));
                other->setAccessibleName(QStringLiteral("other"));
                secondLayout->addWidget(other);
                secondWindow->resize(360, 80);
                secondWindow->move(600, 400);
                secondWindow->show();
            }
            while (!secondWindow->windowHandle() || !secondWindow->windowHandle()->isExposed())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return reply(QStringLiteral("ok %1").arg(secondWindow->winId()));
        }
        if (command == QLatin1String("ignorepaste")) {
            keys.ignorePaste = true;
            return reply(QStringLiteral("ok"));
        }
        if (command == QLatin1String("title")) {
            QString title;
            if (!parseJsonString(rest, &title))
                return reply(QStringLiteral("error bad string"));
            window.setWindowTitle(title);
            return reply(QStringLiteral("ok"));
        }
        QWidget *target = field(rest.section(QLatin1Char(' '), 0, 0));
        const QString args = rest.section(QLatin1Char(' '), 1);
        if (!target)
            return reply(QStringLiteral("error unknown field"));
        if (command == QLatin1String("focus")) {
            target->window()->activateWindow();
            target->setFocus(Qt::OtherFocusReason);
            return reply(QStringLiteral("ok"));
        }
        if (command == QLatin1String("get"))
            return reply(QStringLiteral("text ") + jsonString(fieldText(target)));
        if (command == QLatin1String("set")) {
            QString value;
            if (!parseJsonString(args, &value))
                return reply(QStringLiteral("error bad string"));
            if (auto *edit = qobject_cast<QLineEdit *>(target)) {
                edit->setText(value);
            } else {
                text->setPlainText(value);
                text->moveCursor(QTextCursor::End);
            }
            return reply(QStringLiteral("ok"));
        }
        const QStringList numbers = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (command == QLatin1String("caret") && numbers.size() == 1) {
            const int position = numbers[0].toInt();
            if (auto *edit = qobject_cast<QLineEdit *>(target)) {
                edit->setCursorPosition(position);
            } else {
                QTextCursor cursor = text->textCursor();
                cursor.setPosition(position);
                text->setTextCursor(cursor);
            }
            return reply(QStringLiteral("ok"));
        }
        if (command == QLatin1String("select") && numbers.size() == 2) {
            const int start = numbers[0].toInt(), length = numbers[1].toInt();
            if (auto *edit = qobject_cast<QLineEdit *>(target)) {
                edit->setSelection(start, length);
            } else {
                QTextCursor cursor = text->textCursor();
                cursor.setPosition(start);
                cursor.setPosition(start + length, QTextCursor::KeepAnchor);
                text->setTextCursor(cursor);
            }
            return reply(QStringLiteral("ok"));
        }
        // Where on the screen: the field's middle, or the cursor's place before a character.
        if (command == QLatin1String("centre")) {
            const QPoint at = target->mapToGlobal(target->rect().center());
            return reply(QStringLiteral("at %1 %2").arg(at.x()).arg(at.y()));
        }
        if (command == QLatin1String("locate") && numbers.size() == 1 && target == text) {
            QTextCursor cursor(text->document());
            cursor.setPosition(numbers[0].toInt());
            const QPoint at = text->viewport()->mapToGlobal(text->cursorRect(cursor).center());
            return reply(QStringLiteral("at %1 %2").arg(at.x()).arg(at.y()));
        }
        reply(QStringLiteral("error unknown command"));
    };

    QByteArray pending;
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString input = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            handle(input);
        }
    });

    window.show();
    line->setFocus();
    // Announce once the window is mapped and has been painted.
    QTimer::singleShot(0, &window, [&] {
        QTimer *poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, &window, [&, poll] {
            if (!window.isVisible() || !window.windowHandle() || !window.windowHandle()->isExposed())
                return;
            poll->stop();
            reply(QStringLiteral("ready %1 %2").arg(window.winId()).arg(QCoreApplication::applicationPid()));
        });
        poll->start(20);
    });
    return app.exec();
}
