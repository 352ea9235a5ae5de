#pragma once

#include <QProcess>
#include <QString>

// Puts a secret under (service, account) into a new keyring collection of the test session's
// gnome-keyring and locks that collection, as a keyring looks before the user unlocked it.
// Other tests keep using the unlocked default collection. Returns false when it could not.
// Making a collection with a password costs the keyring daemon a key derivation, seconds of a
// core on a busy machine: the script and its calls wait for it (their bounds only a fault
// reaches), as a test waits for an event.
inline bool addLockedSecret(const QString &service, const QString &account, const QString &value)
{
    // gnome-keyring's own interface creates a collection with a password and no prompt.
    static const char *const script = R"PY(
import dbus, sys
bus = dbus.SessionBus()
obj = bus.get_object('org.freedesktop.secrets', '/org/freedesktop/secrets')
service = dbus.Interface(obj, 'org.freedesktop.Secret.Service')
_, session = service.OpenSession('plain', dbus.String('', variant_level=1))
def secret(text):
    return dbus.Struct((session, dbus.ByteArray(b''), dbus.ByteArray(text.encode()), 'text/plain'), signature='oayays')
internal = dbus.Interface(obj, 'org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface')
path = internal.CreateWithMasterPassword({'org.freedesktop.Secret.Collection.Label': 'locked ' + sys.argv[2]}, secret('pw'),
                                        timeout=300)
collection = dbus.Interface(bus.get_object('org.freedesktop.secrets', path), 'org.freedesktop.Secret.Collection')
attributes = dbus.Dictionary({'service': sys.argv[1], 'account': sys.argv[2]}, signature='ss')
collection.CreateItem({'org.freedesktop.Secret.Item.Label': 'locked', 'org.freedesktop.Secret.Item.Attributes': attributes},
                      secret(sys.argv[3]), True, timeout=300)
service.Lock([path], timeout=300)
)PY";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), service, account, value});
    return python.waitForFinished(600'000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}
