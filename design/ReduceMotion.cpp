/*
 * Settles one boolean, whether motion is reduced, by asking a chain of sources in which the first
 * usable answer ends the search. Each source's raw answer goes through a static parser that
 * returns nullopt when it says nothing, and that sends the search on to the next source.
 * Construction and refresh() run the same chain; the portal signal and the gsettings process may
 * deliver later answers through the event loop. Every result ends in setEnabled(), which alone
 * writes the value and announces changes. The late paths check the environment again, so a forced
 * value outranks them.
 */
#include "ReduceMotion.h"

#include "MadeForMain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QQmlEngine>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr auto portalService = "org.freedesktop.portal.Desktop";
constexpr auto portalPath = "/org/freedesktop/portal/desktop";
constexpr auto portalInterface = "org.freedesktop.portal.Settings";
constexpr auto gnomeGroup = "org.gnome.desktop.interface";
constexpr auto gnomeKey = "enable-animations";

// The portal answers within milliseconds when it runs; when it does not, the bus says so at once.
constexpr int portalTimeoutMs = 500;
// A `gsettings` that has not answered by then is stopped; motion stays as it was.
constexpr int gsettingsTimeoutMs = 5000;

// Peels nested D-Bus variants until a plain value is left: a variant holding a variant holding
// true gives true. A value that is not wrapped comes back unchanged.
QVariant unwrap(QVariant value)
{
    // The portal's Read wraps the value in one or two variants depending on its version.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<bool> kdeSetting()
{
    const QString path =
        QStandardPaths::locate(QStandardPaths::GenericConfigLocation, u"kdeglobals"_s);
    if (path.isEmpty())
        return std::nullopt;
    // If the key is absent, value() returns an invalid QVariant, which the parser turns into
    // nullopt, so a kdeglobals file without the factor does not end the search.
    QSettings settings(path, QSettings::IniFormat);
    return ReduceMotion::fromKdeAnimationFactor(settings.value(u"KDE/AnimationDurationFactor"_s));
}

std::optional<bool> portalSetting()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(portalService), QLatin1String(portalPath),
                                                       QLatin1String(portalInterface), u"Read"_s);
    call << QLatin1String(gnomeGroup) << QLatin1String(gnomeKey);
    // This blocks the calling thread, for at most portalTimeoutMs. An error reply or a timeout
    // counts as no answer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, portalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return ReduceMotion::fromGnomeEnableAnimations(unwrap(reply.arguments().constFirst()));
}

} // namespace

ReduceMotion &ReduceMotion::shared()
{
    static ReduceMotion *instance = madeForMain(new ReduceMotion); // lives as long as the process
    return *instance;
}

ReduceMotion *ReduceMotion::create(QQmlEngine *, QJSEngine *)
{
    ReduceMotion *instance = &shared();
    // Without this the QML engine could take ownership and delete the object, leaving the static
    // pointer in shared() dangling.
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

ReduceMotion::ReduceMotion()
{
    refresh();
}

void ReduceMotion::refresh()
{
    // An answer still to come is of the sources as they were: it is dropped.
    if (QProcess *pending = std::exchange(gsettings_, nullptr)) {
        // Disconnect before killing: waitForFinished() can emit finished, and the handler would
        // then find gsettings_ already null and call deleteLater() on it.
        pending->disconnect(this);
        pending->kill();
        pending->waitForFinished(1000);
        pending->deleteLater();
    }
    if (const auto forced = fromEnvironment(qgetenv("ORVELLA_REDUCE_MOTION"))) {
        setEnabled(*forced);
        return;
    }
    setEnabled(readDesktop());
}

bool ReduceMotion::readDesktop()
{
    if (const auto kde = kdeSetting())
        return *kde;
    if (const auto portal = portalSetting()) {
        // The flag keeps repeated refreshes from connecting the slot twice. It stores the result
        // of connect(), so a failed subscription is tried again on the next refresh.
        if (!watchingPortal_) {
            watchingPortal_ = QDBusConnection::sessionBus().connect(
                QLatin1String(portalService), QLatin1String(portalPath), QLatin1String(portalInterface),
                u"SettingChanged"_s, this, SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
        }
        return *portal;
    }
    queryGsettings();
    return false;
}

// The last source runs a program: it answers on its own time, off the caller's path (the first
// window of a launch among them), and the answer applies when it comes.
void ReduceMotion::queryGsettings()
{
    const QString program = QStandardPaths::findExecutable(u"gsettings"_s);
    if (program.isEmpty())
        return;
    gsettings_ = new QProcess(this);
    connect(gsettings_, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        QProcess *process = std::exchange(gsettings_, nullptr);
        process->deleteLater();
        // The environment may have changed while the program ran, so the override is checked again
        // before the answer is applied.
        if (status != QProcess::NormalExit || exitCode != 0 || fromEnvironment(qgetenv("ORVELLA_REDUCE_MOTION")))
            return;
        if (const auto reduce = fromGsettingsOutput(process->readAllStandardOutput()))
            setEnabled(*reduce);
    });
    connect(gsettings_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A process that failed to start never emits finished, so it is released here. After other
        // errors, such as a crash or the timeout's kill, finished does the cleanup.
        if (error == QProcess::FailedToStart)
            std::exchange(gsettings_, nullptr)->deleteLater();
    });
    // The process is the timer's context object, so the callback is dropped once the process is
    // destroyed. It is armed before start(), since a failed start can clear gsettings_.
    QTimer::singleShot(gsettingsTimeoutMs, gsettings_, [process = gsettings_] { process->kill(); });
    gsettings_->start(program, {u"get"_s, QLatin1String(gnomeGroup), QLatin1String(gnomeKey)});
}

void ReduceMotion::portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // The signal reports changes to other portal settings too.
    if (group != QLatin1String(gnomeGroup) || key != QLatin1String(gnomeKey))
        return;
    if (fromEnvironment(qgetenv("ORVELLA_REDUCE_MOTION")))
        return;  // the override holds
    if (const auto reduce = fromGnomeEnableAnimations(unwrap(value.variant())))
        setEnabled(*reduce);
}

void ReduceMotion::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    Q_EMIT enabledChanged();
}

// Ignores case and surrounding spaces, so " Yes " forces reduced motion. An unset variable arrives
// empty and, like an unknown word, forces nothing.
std::optional<bool> ReduceMotion::fromEnvironment(const QByteArray &value)
{
    const QByteArray v = value.trimmed().toLower();
    if (v == "1" || v == "true" || v == "yes" || v == "on")
        return true;
    if (v == "0" || v == "false" || v == "no" || v == "off")
        return false;
    return std::nullopt;
}

std::optional<bool> ReduceMotion::fromKdeAnimationFactor(const QVariant &factor)
{
    bool ok = false;
    const double value = factor.toString().trimmed().toDouble(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    // Only exactly zero reduces motion: "0" gives true, "0.5" gives false, while "-1" or text
    // gives no answer.
    return value == 0.0;
}

std::optional<bool> ReduceMotion::fromGnomeEnableAnimations(const QVariant &enableAnimations)
{
    // The type must be bool: toBool() on an invalid variant is false, which the negation below
    // would turn into reduced motion.
    if (enableAnimations.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return !enableAnimations.toBool();
}

std::optional<bool> ReduceMotion::fromGsettingsOutput(const QByteArray &output)
{
    // The program ends its output with a newline. The sense is inverted, as the key enables
    // animations: "false\n" gives true.
    const QByteArray v = output.trimmed();
    if (v == "true")
        return false;
    if (v == "false")
        return true;
    return std::nullopt;
}
