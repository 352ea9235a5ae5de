/*
 * Drives a separate window program over its standard input and output: a request is one line, and
 * so is its answer. command() carries this exchange for the other methods, which build the request
 * and check the first word of the answer. start() must come first, since it launches the process
 * and consumes the "ready" line that would otherwise be taken for the answer to the first request.
 * focus() also goes through xdotool, using the window ids that start() and openSecondWindow()
 * store.
 */
#include "TestWindow.h"

#include "RecordedProcess.h"
#include "TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

namespace {

// These words must match the field names the window program looks up.
const char *fieldName(TestWindow::Field field)
{
    switch (field) {
    case TestWindow::Line: return "line";
    case TestWindow::Text: return "text";
    case TestWindow::Password: return "password";
    case TestWindow::Other: return "other";
    }
    return "line";
}

// The text is wrapped in an array to be serialised, then the two brackets are cut off: ["a"]
// becomes "a" with its quotes. Line breaks in the text come out escaped as \n, which keeps a
// request on one line.
QString jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

TestWindow::TestWindow(Options options) : options_(std::move(options))
{
    // Standard output carries the answers, so the child's messages go to the test's own standard
    // error instead.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Tests run on the offscreen platform; this window must be a real X11 window.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process_.setProcessEnvironment(environment);
}

TestWindow::~TestWindow()
{
    // SIGKILL also ends a window that is stalled or held by SIGSTOP.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

QString TestWindow::program()
{
    return QStringLiteral(ORVELLA_TEST_WINDOW);
}

bool TestWindow::start()
{
    process_.start(program(), {QStringLiteral("--title"), options_.title, QStringLiteral("--class"),
                               options_.wmClass});
    if (!process_.waitForStarted(5000)) {
        error_ = QStringLiteral("could not start %1: %2").arg(program(), process_.errorString());
        return false;
    }
    // An empty request writes nothing and just waits for the line the window prints by itself once
    // mapped.
    const QString line = command(QString());
    if (!line.startsWith(QLatin1String("ready "))) {
        error_ = QStringLiteral("the window did not come up: ") + line;
        return false;
    }
    // "ready 4194311 812" gives window id "4194311" and pid 812.
    const QStringList parts = line.split(QLatin1Char(' '));
    windowId_ = parts.value(1);
    pid_ = parts.value(2).toLongLong();
    return true;
}

bool TestWindow::signal(int signal)
{
    return signalChild(process_, signal);
}

bool TestWindow::openSecondWindow()
{
    // Asking again opens no further window; the answer names the same one.
    const QString answer = command(QStringLiteral("second"));
    if (!answer.startsWith(QLatin1String("ok "))) {
        error_ = QStringLiteral("no second window: ") + answer;
        return false;
    }
    secondWindowId_ = answer.section(QLatin1Char(' '), 1, 1);
    return true;
}

// Answers carry no tag saying which request they belong to, so one must be read before the next
// request is written.
QString TestWindow::command(const QString &line)
{
    if (!line.isEmpty())
        process_.write(line.toUtf8() + '\n');
    // This process's event loop runs meanwhile: the window may be fetching a text this process
    // pasted, and it answers nothing before it has it. The bound only ends a test whose window
    // is gone or stalled; a busy machine never comes near it.
    TestEnvironment::waitFor([this] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
                             std::chrono::minutes(2));
    // Checks for a line and not for a running process: an answer printed just before the process
    // ended is still delivered.
    if (!process_.canReadLine())
        return QStringLiteral("error no answer");
    return QString::fromUtf8(process_.readLine().trimmed());
}

bool TestWindow::focus(Field field)
{
    // The window manager activates the window (as a click would); the widget focus follows.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Other has an id only after openSecondWindow() has succeeded.
        const QString id = field == Other ? secondWindowId_ : windowId_;
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        if (!command(QStringLiteral("focus %1").arg(QLatin1String(fieldName(field)))).startsWith(QLatin1String("ok")))
            return false;
        QProcess active;
        active.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
        active.waitForFinished(3000);
        // The window manager may activate late or give the focus elsewhere, so success is what
        // xdotool reports as active. Both ids are decimal and compare as text.
        if (QString::fromUtf8(active.readAllStandardOutput()).trimmed() == id)
            return true;
        // With 50 attempts, these pauses alone allow about 5 s before giving up.
        QThread::msleep(100);
    }
    error_ = QStringLiteral("the window never became active");
    return false;
}

QString TestWindow::text(Field field)
{
    // A failed request gives an empty string, the same as an empty field.
    const QString answer = command(QStringLiteral("get %1").arg(QLatin1String(fieldName(field))));
    if (!answer.startsWith(QLatin1String("text ")))
        return {};
    // mid(5) drops "text "; the brackets turn the bare JSON string back into an array that can be
    // parsed.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + answer.mid(5).toUtf8() + "]");
    return doc.array().at(0).toString();
}

bool TestWindow::setText(Field field, const QString &text)
{
    // Both values go into one arg() call, so a "%1" inside the text stays as it is.
    return command(QStringLiteral("set %1 %2").arg(QLatin1String(fieldName(field)), jsonString(text)))
        .startsWith(QLatin1String("ok"));
}

bool TestWindow::setCaret(Field field, int position)
{
    // Positions count from 0: 5 in "Hello world" puts the caret before the space.
    return command(QStringLiteral("caret %1 %2").arg(QLatin1String(fieldName(field))).arg(position))
        .startsWith(QLatin1String("ok"));
}

bool TestWindow::select(Field field, int start, int length)
{
    // Start 6 and length 5 in "Hello world" select "world" and leave the caret at its end.
    return command(QStringLiteral("select %1 %2 %3").arg(QLatin1String(fieldName(field))).arg(start).arg(length))
        .startsWith(QLatin1String("ok"));
}

namespace {

// The size check alone would not do: "error no answer" also splits into three parts. "at 640 212"
// gives (640, 212).
QPoint pointOf(const QString &answer)
{
    const QStringList parts = answer.split(QLatin1Char(' '));
    if (parts.size() != 3 || parts[0] != QLatin1String("at"))
        return {-1, -1};
    return {parts[1].toInt(), parts[2].toInt()};
}

} // namespace

QPoint TestWindow::centre(Field field)
{
    return pointOf(command(QStringLiteral("centre %1").arg(QLatin1String(fieldName(field)))));
}

QPoint TestWindow::locate(int offset)
{
    // The field is fixed to "text" because the window program refuses this request for the others.
    return pointOf(command(QStringLiteral("locate text %1").arg(offset)));
}

bool TestWindow::setTitle(const QString &title)
{
    return command(QStringLiteral("title ") + jsonString(title)).startsWith(QLatin1String("ok"));
}

bool TestWindow::stall()
{
    // The window answers before it blocks, so this call returns. A later request would wait out
    // the full two minutes in command().
    return command(QStringLiteral("stall")).startsWith(QLatin1String("ok"));
}

bool TestWindow::busy(int ms)
{
    // There is no request to end this, and a second call adds another timer beside the first.
    return command(QStringLiteral("busy %1").arg(ms)).startsWith(QLatin1String("ok"));
}

QStringList TestWindow::keysSeen()
{
    const QString answer = command(QStringLiteral("keys"));
    if (!answer.startsWith(QLatin1String("keys ")))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + answer.mid(5).toUtf8() + "]");
    // With no keys pressed the string is empty; skipping empty parts then gives an empty list, not
    // one holding an empty name.
    return doc.array().at(0).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool TestWindow::ignorePaste()
{
    // Swallowed paste keys are still recorded and show up in keysSeen().
    return command(QStringLiteral("ignorepaste")).startsWith(QLatin1String("ok"));
}
