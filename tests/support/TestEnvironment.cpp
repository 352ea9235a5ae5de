/*
 * Gives the test process a throwaway home tree and the helpers that work in it. isolateHome()
 * creates the tree and points the environment at it; home() reads it back from there, and
 * BlockedDataFolder builds its paths on home(), so isolateHome() must come first. The tree lasts
 * until cleanUp() or the end of the process. waitFor() keeps Qt's event loop turning while it
 * polls, so conditions that depend on queued events can come true.
 */
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace TestEnvironment {

namespace {
std::unique_ptr<QTemporaryDir> &tempDir()
{
    // Holds null until isolateHome() fills it, and again after cleanUp().
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}
} // namespace

void isolateHome()
{
    tempDir() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orvella-test-XXXXXX"));
    const QString root = tempDir()->path();
    const auto set = [&](const char *name, const QString &sub) {
        const QString path = root + sub;
        QDir().mkpath(path);
        // mkpath() follows the umask, but the XDG rules want the runtime folder open to its owner
        // alone (0700).
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ::setenv(name, QFile::encodeName(path).constData(), 1);
    };
    set("HOME", QStringLiteral("/home"));
    set("XDG_STATE_HOME", QStringLiteral("/home/.local/state"));
    set("XDG_CONFIG_HOME", QStringLiteral("/home/.config"));
    set("XDG_DATA_HOME", QStringLiteral("/home/.local/share"));
    set("XDG_RUNTIME_DIR", QStringLiteral("/run"));
}

QString home()
{
    return QDir::homePath();
}

void cleanUp()
{
    tempDir().reset();
}

bool inSession()
{
    return qEnvironmentVariableIsSet("ORVELLA_TEST_SESSION");
}

QString runProgram(const QString &program, const QStringList &arguments)
{
    // The tests read what the tools print ("Corked: yes", "Map State: IsViewable"): in the
    // tools' own words, whatever language the caller's locale asks for.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // gettext may consult LANGUAGE even when LC_ALL is set, so setting LC_ALL alone could leave
    // translated output.
    environment.remove(QStringLiteral("LANGUAGE"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // After a timeout the output so far is returned, and QProcess's destructor kills the program.
    process.waitForFinished(10'000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    // Tested before the deadline, so a zero timeout still gets one check.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

BlockedDataFolder::BlockedDataFolder()
    : folder_(home() + QStringLiteral("/.murmo")), aside_(folder_ + QStringLiteral(".aside"))
{
    QDir().mkpath(folder_);
    // Fails when the aside path already exists; blocked() then stays false.
    if (!QDir().rename(folder_, aside_))
        return;
    // A plain file here makes paths beneath it fail as "not a directory", which root cannot bypass
    // as it can permission bits.
    writeFile(folder_, "not a folder");
    blocked_ = QFileInfo(folder_).isFile();
}

BlockedDataFolder::~BlockedDataFolder()
{
    // The file must go first: the rename does not replace an existing path.
    QFile::remove(folder_);
    QDir().rename(aside_, folder_);
}

} // namespace TestEnvironment
