#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The accessibility bus spoken to over QtDBus, so that a task can read it: libatspi's own
// connection is bound to the main thread's event loop. Safe from any thread.
namespace AtspiBus {

// An accessible object: the bus name of its application and its object path.
struct Reference
{
    QString service;
    QString path;
    bool isNull() const { return service.isEmpty() || path.isEmpty() || path == QLatin1String("/org/a11y/atspi/null"); }
};

// The connection named `connectionName`, made once from the address the session bus's
// org.a11y.Bus gives (that call bounded by `timeoutMs`) and shared by every thread; nothing
// when no accessibility bus answers.
std::optional<QDBusConnection> connect(const QString &connectionName, int timeoutMs);

// A reply value of signature "a(so)" (a list of references); nothing for any other value.
std::optional<QList<Reference>> references(const QVariant &value);

} // namespace AtspiBus
