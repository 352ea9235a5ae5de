#pragma once

// A sound server of a test's own, for tests that stop, kill or restart the server (the
// session's must stay up). It is the session's kind of server: a PulseAudio daemon, or on a
// PipeWire session (ORVELLA_SOUND_SERVER=pipewire, or no `pulseaudio` installed) PipeWire's
// PulseAudio server over a PipeWire and WirePlumber of its own. While the object lives,
// PULSE_SERVER points this process at it.

#include "TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

class PrivateSoundServer
{
public:
    // `modules`: the lines of its start-up script after the native protocol, such as
    // "load-module module-null-sink sink_name=out\nset-default-sink out\n". On PipeWire each
    // line is sent with pactl once the server answers (a null source becomes PipeWire's
    // virtual source of that name).
    explicit PrivateSoundServer(const QString &modules) : modules_(modules)
    {
        TestEnvironment::writeFile(dir_.path() + QStringLiteral("/server.pa"),
                                   (QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n")
                                        .arg(socket())
                                    + modules)
                                       .toUtf8());
        saved_ = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", QStringLiteral("unix:%1").arg(socket()).toUtf8());
    }
    ~PrivateSoundServer()
    {
        qputenv("PULSE_SERVER", saved_);
        for (auto *daemon : {wireplumber_.get(), pipewire_.get()}) {
            if (daemon && daemon->state() != QProcess::NotRunning) {
                daemon->kill();
                daemon->waitForFinished();
            }
        }
    }
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    QString socket() const { return dir_.path() + QStringLiteral("/native"); }

    // True when the server is PipeWire's PulseAudio server rather than PulseAudio.
    static bool onPipeWire()
    {
        return qEnvironmentVariable("ORVELLA_SOUND_SERVER") == QLatin1String("pipewire")
               || QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty();
    }

    // Runs the server in `server` (again after it was killed) and waits until it answers: the
    // process that speaks the PulseAudio protocol, the one a test stops or kills. The waits are
    // the session's default bound: three daemons starting on a busy machine took over 10 s.
    bool start(QProcess &server)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.path());
        env.insert(QStringLiteral("PULSE_STATE_PATH"), dir_.path());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // the session's server owns its D-Bus name
        if (!onPipeWire()) {
            server.setProcessEnvironment(env);
            server.start(QStringLiteral("pulseaudio"),
                         {QStringLiteral("-n"), QStringLiteral("-F"), dir_.path() + QStringLiteral("/server.pa"),
                          QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                          QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"), QStringLiteral("--log-target=stderr")});
            return server.waitForStarted() && TestEnvironment::waitFor([&] { return answers(); });
        }
        // PipeWire and WirePlumber keep running across restarts of the PulseAudio server, as
        // on a desktop; the modules go with the server that loaded them and come back with it.
        env.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), dir_.path());
        // WirePlumber's saved default devices are its own, not those the session's last chose.
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir_.path());
        if (!pipewire_ && !startDaemons(env))
            return false;
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.setStandardOutputFile(dir_.path() + QStringLiteral("/pipewire-pulse.log"), QIODevice::Append);
        server.start(QStringLiteral("pipewire-pulse"), {});
        if (!server.waitForStarted() || !TestEnvironment::waitFor([&] { return answers(); }))
            return false;
        // The defaults are WirePlumber's to apply. Until it has, the server's default is a
        // pick of its own, and a WirePlumber still starting can later undo a change of it.
        std::vector<std::pair<QString, QString>> defaults; // metadata key, the line it must hold
        for (QString line : modules_.split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("load-module module-null-source source_name=")))
                line = QStringLiteral("load-module module-null-sink sink_name=%1 media.class=Audio/Source/Virtual")
                           .arg(line.section(u'=', 1));
            const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
            const auto carriedOut = [&] {
                QProcess pactl;
                pactl.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), socket()} + words);
                return pactl.waitForFinished(30'000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
            };
            // A device loaded a moment ago may not be known to a new client yet (the server
            // makes it after it answers the load): a default is set again until it is.
            if (words[0].startsWith(QLatin1String("set-default-")) ? !TestEnvironment::waitFor(carriedOut) : !carriedOut()) {
                std::fprintf(stderr, "PrivateSoundServer: \"pactl %s\" failed\n", qPrintable(line));
                return false;
            }
            if (words.size() == 2 && words[0].startsWith(QLatin1String("set-default-"))) {
                const QString key = words[0] == QLatin1String("set-default-sink") ? QStringLiteral("default.audio.sink")
                                                                                 : QStringLiteral("default.audio.source");
                defaults.emplace_back(key, QStringLiteral("key:'%1' value:'{\"name\":\"%2\"}'").arg(key, words[1]));
            }
        }
        for (const auto &[key, applied] : defaults) {
            if (!TestEnvironment::waitFor([&] { return metadata(env, key).contains(applied); }))
                return false;
        }
        return true;
    }

private:
    bool answers() const
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("-s"), socket(), QStringLiteral("info")});
        pactl.waitForFinished(10'000);
        return !pactl.readAllStandardOutput().trimmed().isEmpty();
    }

    // PipeWire's "default" metadata under `key`, as pw-metadata prints it.
    static QString metadata(const QProcessEnvironment &env, const QString &key)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("pw-metadata"), {QStringLiteral("-n"), QStringLiteral("default"), QStringLiteral("0"), key});
        process.waitForFinished(10'000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // WirePlumber's configuration of its own, as the test session writes for its WirePlumber:
    // no monitor of sound cards, cameras or Bluetooth. Without it WirePlumber looks for
    // hardware and for logind, and where there is no logind (a container, a CI runner) its
    // Bluetooth monitor stops it at once ("failed to start systemd logind monitor").
    void writeWirePlumberConfig() const
    {
        const QString config = dir_.path() + QStringLiteral("/config/wireplumber");
        TestEnvironment::writeFile(config + QStringLiteral("/main.lua.d/51-orvella.lua"),
                                   "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n");
        TestEnvironment::writeFile(config + QStringLiteral("/bluetooth.lua.d/51-orvella.lua"), "bluez_monitor.enabled = false\n");
    }

    bool startDaemons(QProcessEnvironment env)
    {
        writeWirePlumberConfig();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path() + QStringLiteral("/config"));
        pipewire_ = std::make_unique<QProcess>();
        wireplumber_ = std::make_unique<QProcess>();
        for (const auto &[daemon, program] : {std::pair{pipewire_.get(), QStringLiteral("pipewire")},
                                              std::pair{wireplumber_.get(), QStringLiteral("wireplumber")}}) {
            daemon->setProcessEnvironment(env);
            daemon->setProcessChannelMode(QProcess::MergedChannels);
            daemon->setStandardOutputFile(dir_.path() + QStringLiteral("/") + program + QStringLiteral(".log"));
            daemon->start(program, {});
            if (!daemon->waitForStarted())
                return false;
            if (daemon == pipewire_.get()
                && !TestEnvironment::waitFor([&] { return QFile::exists(dir_.path() + QStringLiteral("/pipewire-0")); }))
                return false;
        }
        return true;
    }

    const QString modules_;
    QTemporaryDir dir_{QStringLiteral("/tmp/orvella-pa-XXXXXX")};
    QByteArray saved_;
    std::unique_ptr<QProcess> pipewire_;
    std::unique_ptr<QProcess> wireplumber_;
};
