#pragma once

class Config;
class NotificationCenter;
class QObject;

// The named announcements of three settings, posted from the settings' own change signals:
// "MurmoHotkeyChanged" (object: the new hotkey name) when Config::hotkey changes,
// "MurmoCalendarDetectionChanged" when Config::calendarMeetingDetection changes and
// "MurmoMicModeChanged" when Config::micMode changes. No writer posts them, so a change made
// anywhere (a window, the tray menu, onboarding, another thread) is announced once, on the
// main thread. The program's listeners connect to the change signals themselves.
namespace SettingsNotifications {

// Posts until `context` is destroyed. Call once, on the main thread.
void connect(Config &config, NotificationCenter &center, QObject *context);

} // namespace SettingsNotifications
