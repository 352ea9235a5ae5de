'''A StatusNotifierWatcher for the tray tests: a panel host is registered, and every item that
registers is listed in RegisteredStatusNotifierItems. Started with
/usr/bin/python3 -m dbusmock --session --template <this file>.'''

import dbus

BUS_NAME = 'org.kde.StatusNotifierWatcher'
MAIN_OBJ = '/StatusNotifierWatcher'
MAIN_IFACE = 'org.kde.StatusNotifierWatcher'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'IsStatusNotifierHostRegistered': dbus.Boolean(True),
        'ProtocolVersion': dbus.Int32(0),
        'RegisteredStatusNotifierItems': dbus.Array([], signature='s'),
    }, signature='sv'))
    mock.AddMethods(MAIN_IFACE, [
        ('RegisterStatusNotifierHost', 's', '', ''),
        ('RegisterStatusNotifierItem', 's', '', '''
items = list(self.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"))
service = args[0]
items.append(service)
self.Set("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems", dbus.Array(items, signature="s"))
self.EmitSignal("org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered", "s", [service])
'''),
    ])
