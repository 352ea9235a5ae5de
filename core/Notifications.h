#pragma once

#include <QString>

// Names of the program-wide notifications (see NotificationCenter).
namespace Notifications {

// Posted when Config's hotkey changes (object: the new hotkey name), when its calendar
// detection changes, and when its microphone preference changes (SettingsNotifications, in the
// shell). The program's own listeners connect to Config's change signals instead; these
// announce the same changes by name.
inline const QString hotkeyChanged = QStringLiteral("MurmoHotkeyChanged");
inline const QString calendarDetectionChanged = QStringLiteral("MurmoCalendarDetectionChanged");
inline const QString micModeChanged = QStringLiteral("MurmoMicModeChanged");
// Posted by onboarding's practice and voice-profile steps around their own recordings.
inline const QString hotkeyPause = QStringLiteral("MurmoHotkeyPause");
inline const QString hotkeyResume = QStringLiteral("MurmoHotkeyResume");
inline const QString userDidSignOut = QStringLiteral("MurmoUserDidSignOut");
inline const QString signInRequested = QStringLiteral("MurmoSignInRequested");
inline const QString accountChanged = QStringLiteral("MurmoAccountChanged");
// Posted by the microphone recorder when the default input device changes.
inline const QString inputDeviceChanged = QStringLiteral("MurmoInputDeviceChanged");

} // namespace Notifications

// The account notification names under the names the account code uses.
inline const QString &signInRequestedNotification = Notifications::signInRequested;
inline const QString &accountChangedNotification = Notifications::accountChanged;
