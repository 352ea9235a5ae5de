#pragma once

// A PulseAudio daemon of a test's own, for tests that stop, kill or restart the server (the
// session's must stay up). While the object lives, PULSE_SERVER points this process at it.

#include "TestEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>

class PrivateSoundServer
{
public:
    // `modules`: the lines of its start-up script after the native protocol, such as
    // "load-module module-null-sink sink_name=out\nset-default-sink out\n".
    explicit PrivateSoundServer(const QString &modules)
    {
        TestEnvironment::writeFile(dir_.path() + QStringLiteral("/server.pa"),
                                   (QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n")
                                        .arg(socket())
                                    + modules)
                                       .toUtf8());
        saved_ = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", QStringLiteral("unix:%1").arg(socket()).toUtf8());
    }
    ~PrivateSoundServer() { qputenv("PULSE_SERVER", saved_); }
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    QString socket() const { return dir_.path() + QStringLiteral("/native"); }

    // Runs the daemon in `server` (again after it was killed) and waits until it answers.
    bool start(QProcess &server)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.path());
        env.insert(QStringLiteral("PULSE_STATE_PATH"), dir_.path());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // the session's server owns its D-Bus name
        server.setProcessEnvironment(env);
        server.start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("-F"), dir_.path() + QStringLiteral("/server.pa"),
                      QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                      QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"), QStringLiteral("--log-target=stderr")});
        return server.waitForStarted() && TestEnvironment::waitFor([&] { return answers(); }, std::chrono::seconds(10));
    }

private:
    bool answers() const
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("-s"), socket(), QStringLiteral("info")});
        pactl.waitForFinished(10'000);
        return !pactl.readAllStandardOutput().trimmed().isEmpty();
    }

    QTemporaryDir dir_{QStringLiteral("/tmp/orvella-pa-XXXXXX")};
    QByteArray saved_;
};
