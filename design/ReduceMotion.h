#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QDBusVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QProcess;
class QQmlEngine;

// The desktop's "reduce motion" accessibility setting, read once on first use and followed
// afterwards where the desktop announces changes. Every animated view of the kit shows its end
// state at once while `enabled` is true.
//
// Sources, first answer wins:
//   1. ORVELLA_REDUCE_MOTION=1 or 0 in the environment (tests, users who want to force it);
//   2. KDE: "AnimationDurationFactor" in the [KDE] group of kdeglobals (0 turns motion off);
//   3. the settings portal (org.freedesktop.portal.Settings, GNOME's "enable-animations"),
//      whose SettingChanged signal keeps the value current;
//   4. `gsettings get org.gnome.desktop.interface enable-animations`, run without waiting for
//      it: motion stays on until it answers.
// Nothing found: motion stays on.
//
// Main thread only.
class ReduceMotion final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

public:
    static ReduceMotion &shared();
    static ReduceMotion *create(QQmlEngine *, QJSEngine *);

    bool enabled() const { return enabled_; }

    // Reads every source again (after the environment was changed, for example).
    Q_INVOKABLE void refresh();

    // Parsers of each source's raw answer; nullopt when the answer says nothing.
    static std::optional<bool> fromEnvironment(const QByteArray &value);
    static std::optional<bool> fromKdeAnimationFactor(const QVariant &factor);
    static std::optional<bool> fromGnomeEnableAnimations(const QVariant &enableAnimations);
    static std::optional<bool> fromGsettingsOutput(const QByteArray &output);

Q_SIGNALS:
    void enabledChanged();

private Q_SLOTS:
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    ReduceMotion();
    void setEnabled(bool enabled);
    bool readDesktop();
    void queryGsettings();

    bool enabled_ = false;
    bool watchingPortal_ = false;
    QProcess *gsettings_ = nullptr; // the query under way
};
