/*
 * Turns three change signals of Config into named posts on the NotificationCenter. The lambdas
 * hold the center by reference, so it must live at least as long as the context. Only the hotkey's
 * post carries the new value.
 */
#include "SettingsNotifications.h"

#include "Config.h"
#include "NotificationCenter.h"
#include "Notifications.h"

void SettingsNotifications::connect(Config &config, NotificationCenter &center, QObject *context)
{
    QObject::connect(&config, &Config::hotkeyChanged, context,
                     [&center](const QString &key) { center.post(Notifications::hotkeyChanged, key); });
    QObject::connect(&config, &Config::calendarMeetingDetectionChanged, context,
                     [&center](bool) { center.post(Notifications::calendarDetectionChanged); });
    QObject::connect(&config, &Config::micModeChanged, context,
                     [&center](const QString &) { center.post(Notifications::micModeChanged); });
}
