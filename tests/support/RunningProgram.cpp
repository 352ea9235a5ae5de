/*
 * Drives one child process through a QProcess for a test: it prepares the environment, launches
 * the executable, follows its log by file offset and judges how it ended. start() fixes the log
 * position that log() later advances, so log reads only make sense after it. Waiting is polling
 * through TestEnvironment::waitFor, with the process state or the log text as the condition.
 * Windows, key presses and accessible elements are reached from outside the child, through
 * command-line tools and Python scripts, so those helpers are static and need no instance.
 */
#include "RunningProgram.h"

#include "AppLog.h"
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "PersonKeys.h"
#include "RecordedProcess.h"
#include "SessionTools.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

void RunningProgram::seedOnboardedGuest()
{
    for (const char *marker : {".onboarded", ".guest", ".renamed_to_orv_v1"})
        TestEnvironment::writeFile(DataFolder::filePath(QString::fromLatin1(marker)), "1");
}

QProcessEnvironment RunningProgram::sessionEnvironment(bool accessibility)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // The environment starts as a copy of this process's own, so the variable has to be removed
    // explicitly: merely not setting it would let an inherited value through.
    if (accessibility)
        env.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    else
        env.remove(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s);
    return env;
}

void RunningProgram::pointServicesAt(QProcessEnvironment &env, const FakeHttpServer &speech,
                                     const FakeHttpServer &backend)
{
    for (const char *name : {"ORVELLA_GROQ_URL", "ORVELLA_GEMINI_URL", "ORVELLA_XAI_URL", "ORVELLA_DEEPGRAM_URL"})
        env.insert(QString::fromLatin1(name), QString::fromStdString(speech.origin()));
    for (const char *name : {"ORVELLA_BACKEND_URL", "ORVELLA_MODEL_URL", "ORVELLA_UPDATE_FEED_URL"})
        env.insert(QString::fromLatin1(name), QString::fromStdString(backend.origin()));
    for (const char *name : {"GROQ_API_KEY", "GEMINI_API_KEY", "XAI_API_KEY", "DEEPGRAM_API_KEY"})
        env.remove(QString::fromLatin1(name));
}

RunningProgram::~RunningProgram()
{
    // QProcess's own destructor kills a child that still runs; stopping it here first gives it ten
    // seconds to end on SIGTERM.
    if (running())
        stop(10s);
}

bool RunningProgram::start(const QProcessEnvironment &env, QProcess::ProcessChannelMode channels,
                           const QStringList &arguments)
{
    logPath_ = logFilePath();
    // Taken before the launch, so that the first lines the program writes count as new. If an
    // earlier run left 500 bytes, reading begins at offset 500; with no file yet the size is 0 and
    // reading begins at the top.
    logRead_ = QFileInfo(logPath_).size();
    logText_.clear();
    process_.setProcessChannelMode(channels);
    process_.setProcessEnvironment(env);
    // On exec, root's new capabilities are limited by the bounding set, so removing the two there
    // keeps them from the program. Tests that run as an ordinary user take the plain branch. The
    // flag is not reset, so it holds for later starts too.
    if (withoutFileOverride_ && ::geteuid() == 0) {
        // setpriv runs the program in its own process (exec): pid() is the program's.
        process_.start(u"setpriv"_s, QStringList{u"--bounding-set=-dac_override,-dac_read_search"_s,
                                                 QStringLiteral(ORVELLA_PROGRAM)} + arguments);
    } else {
        process_.start(QStringLiteral(ORVELLA_PROGRAM), arguments);
    }
    // In the setpriv branch, true means that setpriv itself started; a program it cannot execute
    // shows up only as an early exit.
    return process_.waitForStarted();
}

QString RunningProgram::log() const
{
    // Only whole lines are taken: the program may be in the middle of writing one.
    QFile file(logPath_);
    if (file.open(QIODevice::ReadOnly) && file.size() < logRead_)
        logRead_ = 0; // the log was full and begun anew: the lines go on in the new file
    if (file.isOpen() && file.size() > logRead_ && file.seek(logRead_)) {
        const QByteArray added = file.readAll();
        // With "a\nbc" read, end is 2: "a\n" is kept and "bc" is read again on the next call.
        // Without a newline lastIndexOf gives -1, end is 0 and the offset stays put. Cutting after
        // a newline also never splits a multi-byte UTF-8 character.
        const qsizetype end = added.lastIndexOf('\n') + 1;
        logText_ += QString::fromUtf8(added.first(end));
        logRead_ += end;
    }
    return logText_;
}

int RunningProgram::logCount(const QString &needle) const
{
    return int(log().count(needle));
}

bool RunningProgram::waitForLog(const QString &needle, std::chrono::milliseconds bound) const
{
    // The wait also stops when the program ends, so a crash is reported at once instead of after
    // the whole bound. The log is then searched again, because an ended program may or may not
    // have written the text first.
    if (TestEnvironment::waitFor([&] { return log().contains(needle) || !running(); }, bound) && log().contains(needle))
        return true;
    // A program that hangs or ended: where it stood, for the failure's reader.
    std::fprintf(stderr, "RunningProgram: no \"%s\" in the log within %lld ms; the program %s\n",
                 qPrintable(needle.trimmed()), qint64(bound.count()), qPrintable(ending(bound >= 30s)));
    return false;
}

QString RunningProgram::ending(bool withStacks) const
{
    // On Unix, Qt keeps the signal number in exitCode() after a crash exit; waitForExit() relies
    // on the same when it compares with sentSignal_.
    if (!running())
        return process_.exitStatus() == QProcess::CrashExit
                   ? u"ended by signal %1"_s.arg(process_.exitCode())
                   : u"exited with status %1"_s.arg(process_.exitCode());
    QString said = u"runs (pid %1)"_s.arg(pid());
    if (!withStacks)
        return said;
    QByteArray stacks;
    if (!runTool(u"gdb"_s, {u"-p"_s, QString::number(pid()), u"-batch"_s, u"-nx"_s, u"-ex"_s, u"thread apply all bt 16"_s},
                 &stacks, 60s))
        return said + u"; gdb could not read its threads' stacks"_s;
    // gdb lists threads from the highest number down, so keeping the last 12000 characters
    // preserves the main thread, which comes last.
    return said + u":\n"_s + QString::fromUtf8(stacks).right(12000);
}

QString RunningProgram::output()
{
    // Reading drains the buffer: each call returns only what was printed since the previous one.
    return QString::fromUtf8(process_.readAll());
}

bool RunningProgram::dictate(const QString &speech)
{
    const QString recording = QStringLiteral("[Murmo] Recording at");
    // The log keeps the lines of earlier dictations, so a new recording shows as a higher count:
    // after one dictation before is 1, and the wait needs 2.
    const int before = logCount(recording);
    if (!PersonKeys::down(QStringLiteral("Control_L")))
        return false;
    const bool recorded = TestEnvironment::waitFor([&] { return logCount(recording) > before; });
    const bool played = recorded
                        && runTool(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("orvella_sink"), speech},
                                   nullptr, std::chrono::seconds(30));
    // The key release stands first in the condition so that it happens even when recording or
    // playing failed; placed later, short-circuiting would leave Control held down for whatever
    // follows.
    return PersonKeys::up(QStringLiteral("Control_L")) && recorded && played;
}

bool RunningProgram::signal(int signal)
{
    // Stored before sending, so that waitForExit() can recognise an end by this signal.
    sentSignal_ = signal;
    return signalChild(process_, signal);
}

bool RunningProgram::stop(std::chrono::milliseconds bound)
{
    // This does not set sentSignal_, so a program that dies of SIGTERM instead of handling it and
    // exiting with status 0 is normally reported, and the result is false.
    process_.terminate();
    return waitForExit(bound);
}

bool RunningProgram::waitForExit(std::chrono::milliseconds bound)
{
    if (!TestEnvironment::waitFor([&] { return !running(); }, bound)) {
        // The report has to come before the kill, since the stacks can be read only while the
        // process exists.
        std::fprintf(stderr, "RunningProgram: not ended within %lld ms; the program %s\n", qint64(bound.count()),
                     qPrintable(ending(true)));
        process_.kill();
        process_.waitForFinished();
        return false;
    }
    // An end by the test's own signal silences the message but is still not a clean exit: after
    // signal(9), exitCode() is 9, nothing is printed and false is returned.
    const bool bySentSignal = process_.exitStatus() == QProcess::CrashExit && process_.exitCode() == sentSignal_;
    if (!exitedCleanly() && !bySentSignal)
        std::fprintf(stderr, "RunningProgram: the program %s\n", qPrintable(ending(false)));
    return exitedCleanly();
}

QStringList RunningProgram::visibleWindows(const QString &name)
{
    // The result holds X window ids, one per output line, not names. The anchors in the pattern
    // keep "Orvella" from also matching a longer title that contains it.
    QByteArray found;
    // xdotool's status is 1 when no window matches: the output alone tells.
    runTool(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^"_s + name + u"$"_s}, &found);
    return QString::fromUtf8(found).split(u'\n', Qt::SkipEmptyParts);
}

bool RunningProgram::waitForWindow(const QString &name, std::chrono::milliseconds bound)
{
    return TestEnvironment::waitFor([&] { return !visibleWindows(name).isEmpty(); }, bound);
}

bool RunningProgram::waitForNoWindow(const QString &name, std::chrono::milliseconds bound)
{
    return TestEnvironment::waitFor([&] { return visibleWindows(name).isEmpty(); }, bound);
}

bool RunningProgram::runScript(const QString &script, const QStringList &arguments, QString *out, QString *err,
                               std::chrono::milliseconds bound)
{
    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"ORVELLA_PERSON_KEYS"_s, QStringLiteral(ORVELLA_PERSON_KEYS));
    python.setProcessEnvironment(environment);
    python.start(u"/usr/bin/python3"_s, QStringList{script} + arguments);
    if (!python.waitForStarted())
        return false;
    // The outcome is kept in a variable because after the kill below the state is NotRunning as
    // well. Output written before the kill is still handed to the caller.
    const bool ended = TestEnvironment::waitFor([&] { return python.state() == QProcess::NotRunning; }, bound);
    if (!ended) {
        python.kill();
        python.waitForFinished();
    }
    if (out)
        *out = QString::fromUtf8(python.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(python.readAllStandardError());
    return ended && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// Three names give a bound of three minutes; an empty list still gets one minute, not zero.
bool RunningProgram::press(const QStringList &names, QString *error)
{
    // The script waits up to 30 s for each control; a minute each bounds a program that hangs.
    return runScript(QStringLiteral(ORVELLA_ATSPI_PRESS), QStringList{u"Orvella"_s} + names, nullptr, error,
                     std::chrono::minutes(1) * std::max<qsizetype>(names.size(), 1));
}

bool RunningProgram::pressEvery(const QString &application, const QByteArray &plan, QStringList *lines,
                                QString *error, Walk walk)
{
    // Each press waits at most a minute for its effect and the program's calm; an hour bounds
    // a walk that hangs.
    QString out;
    const bool walked = runScript(QStringLiteral(ORVELLA_ATSPI_PRESS),
                                  {walk == Walk::Clicks ? u"--reach"_s : u"--every"_s, application,
                                   QString::fromUtf8(plan)},
                                  &out, error, 60min);
    // Filled even when the walk failed, so the caller can see how far it came.
    if (lines)
        *lines = out.split(u'\n', Qt::SkipEmptyParts);
    return walked;
}

QList<RunningProgram::Element> RunningProgram::tree(const QString &needle, const QString &states)
{
    QString out;
    if (!runScript(QStringLiteral(ORVELLA_ATSPI_TREE), {u"Orvella"_s, needle, u"--states"_s, states}, &out, nullptr, 2min))
        return {};
    QList<Element> elements;
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u'|');
        // A line "button|Meetings|focused,enabled" becomes role "button", name "Meetings" and two
        // states. Lines with fewer than three fields are passed over, and an empty third field
        // gives an element without states.
        if (parts.size() >= 3)
            elements.append({parts[0], parts[1], parts[2].split(u',', Qt::SkipEmptyParts)});
    }
    return elements;
}

const RunningProgram::Element *RunningProgram::find(const QList<Element> &elements, const QString &role,
                                                    const QString &name)
{
    // An empty role matches every role, while the name must be equal, case included. The first
    // match in list order wins, and the pointer holds only as long as the list is neither changed
    // nor destroyed.
    for (const Element &e : elements) {
        if ((role.isEmpty() || e.role == role) && e.name == name)
            return &e;
    }
    return nullptr;
}

QString RunningProgram::describe(const QList<Element> &elements)
{
    // Writes the same role|name|states form that tree() parses, one element per line.
    QStringList lines;
    for (const Element &e : elements)
        lines.append(e.role + u'|' + e.name + u'|' + e.states.join(u','));
    return lines.join(u'\n');
}
